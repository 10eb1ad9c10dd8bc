// What one render of a block list shares: the `RenderContext` every drawing call takes by mutable
// reference (counters, callbacks, the open table cell), the `Press` record the drawn elements hand
// back through `on_press`, the `CellAt` that names a drawn table cell, and how child ids are made.
#pragma once

#include <orv_tavu_component/documents/tree/display.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/input/input_events.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv_gui {
class App;
class Window;
}  // namespace orv_gui

namespace orv_tavu_component::navigation::toc {
struct Sections;
}  // namespace orv_tavu_component::navigation::toc

namespace orv_tavu_component::documents::render {

// Log lines of the block drawing use this target.
inline constexpr std::string_view log_target = "orv_tavu_component::documents::render";

// A cell of a drawn table: the table's number within the render, the row (0 is the head) and the
// column.
struct CellAt {
  uint64_t table = 0;
  uint64_t row = 0;
  uint64_t column = 0;
  bool operator==(const CellAt&) const = default;
};

// "CellAt { table: 0, row: 1, column: 2 }", as log lines write it.
std::string debug_text(const CellAt& at);

// Where a press landed; the variant's index is the place's number.
namespace place {
struct Text {
  uint64_t index = 0;  // byte index in the rich text's text
  std::shared_ptr<const tree::RichText> text;
};
struct Image {
  uint64_t offset = 0;  // the image's offset in the block's source
};
struct Code {
  uint64_t content_start = 0;  // of the code or front matter block
  uint64_t index = 0;          // byte index in its text
  std::shared_ptr<const std::string> text;
};
struct Cell {
  CellAt at;
};
struct Diagram {};
}  // namespace place

using PressPlace = std::variant<place::Text, place::Image, place::Code, place::Cell, place::Diagram>;

enum class PressPlaceKind : uint8_t { Text = 0, Image = 1, Code = 2, Cell = 3, Diagram = 4 };
inline PressPlaceKind kind_of(const PressPlace& p) { return static_cast<PressPlaceKind>(p.index()); }

// What a press on a drawn block hands to `on_press`.
struct Press {
  PressPlace place;
  std::optional<std::string> link;            // the link under the press
  std::optional<std::string> label;           // an image's alt text
  std::shared_ptr<const std::string> source;  // a code block's text or a diagram's source; null: none
  bool in_table = false;
  orv_gui::MouseButton button = orv_gui::MouseButton::Left;
};

using PressCallback = std::function<void(const Press&, orv_gui::MouseButton, orv_gui::Window&, orv_gui::App&)>;
using LinkCallback = std::function<void(const std::string& url, orv_gui::Window&, orv_gui::App&)>;
using TocCallback = std::function<void(uint64_t target, orv_gui::Window&, orv_gui::App&)>;
// A press on a task's box: the byte between its brackets, in the block's source.
using TaskCallback = std::function<void(uint64_t box, orv_gui::App&)>;
// A host's own element for a code block: its child id, the code text and the language.
using CodeCallback = std::function<orv_gui::AnyElement(const orv_gui::ElementId& id, const std::string& text,
                                                       const std::optional<std::string>& language, orv_gui::App&)>;

// Where the pictures of a document are found: its folder, none while it was never saved.
struct DocumentPictures {
  std::optional<std::filesystem::path> folder;
};

// The element of the table cell being edited, put there by the caller; the cell at `at` takes it
// out while it renders.
struct OpenCellSlot {
  CellAt at;
  orv_gui::AnyElement element;  // empty once a cell took it
  bool borrowed = false;         // while a cell takes the element
};

// One table's rows as they were last drawn, kept from frame to frame.
struct TableRows {
  std::vector<float> heights;  // px per body row, 0 while never measured
  float top = 0;               // the table's top below its item's, px
  float head = 0;              // the head row's height, px, 0 while never measured
  double measured_sum = 0;     // of the body rows measured
  size_t measured = 0;
};

// The tables of one item of a block list, by their number within the item.
struct ItemTables {
  float item_top = 0;  // the item's top in the window, px, as last laid out
  std::map<uint64_t, TableRows> tables;
};

// The part of an item the block list shows, overdraw included, so that a table builds only the
// rows and columns in view.
struct ViewWindow {
  float top = 0;  // px below the item's top
  float bottom = 0;
  float width = 0;      // the list's width, px: no table is wider
  float rem = 16;       // px
  float row_guess = 0;  // a one-line body row's height, px, for rows never measured
  std::shared_ptr<ItemTables> tables;
};

// Made by the caller for one render of one block list; every call takes it by mutable reference.
struct RenderContext {
  uint64_t next_id = 0;
  uint64_t heading_count = 0;
  uint64_t list_depth = 0;
  uint64_t table_count = 0;
  std::shared_ptr<const DocumentPictures> pictures;
  std::shared_ptr<const LinkCallback> on_link;
  std::shared_ptr<const TocCallback> on_toc;
  std::shared_ptr<const PressCallback> on_press;
  OpenCellSlot* open_cell = nullptr;  // not owned
  orv_gui::ElementId base_id;
  // When set, each heading is anchored in this table of contents as "heading-{n}".
  std::optional<orv_gui::WeakEntity<navigation::toc::Sections>> sections;
  std::shared_ptr<const CodeCallback> on_code;
  std::shared_ptr<const TaskCallback> on_task;
  float zoom = 1.0f;
  bool in_table = false;
  uint8_t size_step = 2;
  // None: every row and column of a table is built.
  std::optional<ViewWindow> view;
};

// "{kind}-{next_id}" as a named child of `base_id`; `next_id` moves on by one.
orv_gui::ElementId make_child_id(RenderContext& rc, std::string_view kind);

// The base text size in px of a size step: 11, 12, 13, 14, 16, 20, 24, 32 for steps 0 to 7.
float text_size_px(uint8_t step);

}  // namespace orv_tavu_component::documents::render

// Formatted out of line, so that the files formatting a cell need only fmt's core header.
template <>
struct fmt::formatter<orv_tavu_component::documents::render::CellAt> : fmt::formatter<std::string> {
  fmt::format_context::iterator format(const orv_tavu_component::documents::render::CellAt& at,
                                       fmt::format_context& ctx) const;
};
