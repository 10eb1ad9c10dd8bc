// The Markdown document entity: its text in a code editor, the block reading kept current after
// every edit, one block or table cell opened for editing and written back into its byte range,
// and the frame through which block, table and format commands run on a background job.
#pragma once

#include <orv_tavu_component/documents/document/blocks.hpp>
#include <orv_tavu_component/documents/document/jobs.hpp>
#include <orv_tavu_component/documents/document/places.hpp>
#include <orv_tavu_component/documents/document/point_context.hpp>
#include <orv_tavu_component/documents/document/tables.hpp>
#include <orv_tavu_component/documents/model/press_target.hpp>
#include <orv_tavu_component/documents/render/render_context.hpp>
#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/list.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/input/keystroke.hpp>
#include <orv_gui/runtime/app.hpp>
#include <orv_gui/style/style.hpp>
#include <orv_gui/runtime/entity.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/runtime/task.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orv_gui {
class Window;
}

namespace orv_tavu_component::documents::model {

inline constexpr std::string_view kDocumentTarget = "orv_tavu_component::documents::document";
inline constexpr std::string_view kEditTarget = "orv_tavu_component::documents::document::edit";
inline constexpr std::string_view kLookTarget = "orv_tavu_component::documents::document::look";
inline constexpr std::string_view kPlaceTarget = "orv_tavu_component::documents::document::place";
inline constexpr std::string_view kPointTarget = "orv_tavu_component::documents::document::point";
inline constexpr std::string_view kVisualTarget = "orv_tavu_component::documents::document::visual";
inline constexpr std::string_view kAttachTarget = "orv_tavu_component::documents::document::attach";

// Texts above this are not read into blocks, and commands refuse them.
inline constexpr size_t kReadLimit = 2'097'152;
// Texts up to this are read on the foreground while the view shows blocks.
inline constexpr size_t kForegroundReadLimit = 131'072;

enum class ViewMode : uint8_t { Visual = 0, Source = 1, Split = 2, Preview = 3 };
std::string_view view_mode_name(ViewMode m);

struct DocumentLook {
  bool focus = false;
  bool typewriter = false;
  std::optional<float> measure;
  std::optional<std::string> font;
  float scale = 1.0f;
  bool operator==(const DocumentLook&) const = default;
};
// "DocumentLook { focus: false, typewriter: false, measure: None, font: None, scale: 1.0 }"
std::string debug_text(const DocumentLook& look);

namespace event {
struct TextChanged {};
struct Reread {};
struct Refused {
  document::Refusal refusal = document::Refusal::Changed;
};
struct SecondaryPress {
  document::PointContext context;
};
}  // namespace event
using DocumentEvent = std::variant<event::TextChanged, event::Reread, event::Refused, event::SecondaryPress>;

// What comes from outside the text: a picture on the clipboard, files dropped on the document.
namespace external {
struct PastedPicture {
  std::vector<uint8_t> bytes;
  std::string format;
  std::string id;
};
struct DroppedFiles {
  std::vector<std::string> paths;
  // Where the pictures go, as a block of their own (drop_place): a byte offset between two blocks
  // or at a line's end; none for a drop on the preview.
  std::optional<uint64_t> at;
};
}  // namespace external
using ExternalContent = std::variant<external::PastedPicture, external::DroppedFiles>;

// What the drawing's hit point found under a secondary press.
struct PressFacts {
  std::optional<std::string> link;
  std::optional<std::string> image;
  std::optional<std::string> code;
};

enum class OpenBlock : uint8_t { Block = 0, Cell = 1, Nothing = 2 };

struct OpenState {
  OpenBlock kind = OpenBlock::Nothing;
  document::CellIndex cell;
  std::optional<orv_gui::Entity<forms::text::TextInput>> input;
  orv_gui::Subscription input_events;
  size_t start = 0;
  size_t end = 0;
  bool appended = false;
};

// The source range a write-back replaced and the length of its replacement.
struct Edit {
  size_t start = 0;
  size_t old_end = 0;
  size_t new_length = 0;
  bool operator==(const Edit&) const = default;
};

// An opening that waits for a background reading; stamp is text_revision + echoes when it began.
struct WaitingPress {
  bool by_index = false;
  size_t start = 0;
  OpenTarget target;
  uint64_t stamp = 0;
};

// A source row to show once after a mode change or a reload.
enum class SyncState : uint8_t { Waiting, Done, NoBlock };
struct PlaceSync {
  uint64_t row = 0;
  uint64_t generation = 0;
  SyncState state = SyncState::Waiting;
};

// What typewriter centring last scrolled for; a new key scrolls again.
struct CentredKey {
  size_t block = 0;
  uint64_t text_revision = 0;
  uint64_t input_edits = 0;
  uint64_t height = 0;
  uint64_t viewport = 0;
  uint64_t pad = 0;
  bool operator==(const CentredKey&) const = default;
};

// Where the caret stood when the view last followed it; another place follows again.
struct CaretKey {
  OpenBlock kind = OpenBlock::Nothing;
  size_t block = 0;
  size_t open_start = 0;
  uint64_t input_text = 0;
  uint64_t input_head = 0;
  size_t source_head = 0;
  uint64_t text_revision = 0;
  bool operator==(const CaretKey&) const = default;
};

// A pixel size as the centring key keeps it: rounded, negative as 0, huge as the maximum.
uint64_t rounded_px(float v);

struct HeadingEntry {
  std::string title;
  size_t start = 0;
  uint8_t level = 1;
};

// The separator written before a block appended after the last one.
std::string_view appended_separator(std::string_view source);

// Heights of the block list's items as their drawings last reported them, read when the list
// measures an item.
struct ItemHeights {
  std::vector<std::optional<float>> natural;
  // The tables of the items drawn, by item.
  std::map<size_t, std::shared_ptr<render::ItemTables>> tables;
};

class MarkdownDocument : public orv_gui::EventEmitter<DocumentEvent>, public orv_gui::EventEmitter<ExternalContent> {
 public:
  using Cx = orv_gui::Context<MarkdownDocument>;

  MarkdownDocument(std::string text, ViewMode mode, orv_gui::Window& window, Cx& cx);
  MarkdownDocument(MarkdownDocument&&) = default;
  MarkdownDocument& operator=(MarkdownDocument&&) = default;

  // --- reading ---
  void reread(bool at_once, Cx& cx);
  void source_changed(Cx& cx);
  bool reading_current(const orv_gui::App& cx) const;

  // --- what the document answers ---
  std::string text(const orv_gui::App& cx) const;
  // With a block or cell open, text() is the source with [start, end) replaced by `middle`.
  struct OpenSpan {
    size_t start = 0;
    size_t end = 0;
    std::string middle;
  };
  std::optional<OpenSpan> open_span(const orv_gui::App& cx) const;
  std::string selected_text(const orv_gui::App& cx) const;
  std::vector<HeadingEntry> headings(const orv_gui::App& cx) const;
  size_t caret_block_index(const orv_gui::App& cx) const;

  void set_mode(ViewMode mode, Cx& cx);
  void set_look(DocumentLook look, Cx& cx);
  // Emits PastedPicture for a picture on the clipboard; false when there is none.
  bool paste_picture(Cx& cx);
  // A picture first, else the clipboard's text at the caret.
  void paste(Cx& cx);
  void set_folder(std::filesystem::path folder, Cx& cx);
  void set_link_handler(render::LinkCallback on_link);
  bool insert_text(std::string_view text, Cx& cx);
  // `text` as a block of its own at `at` (moved on to the end of the line it falls in, and kept
  // apart from its neighbours by blank lines); an open block is written back first.
  bool insert_block(uint64_t at, std::string_view text, Cx& cx);
  // Where files dropped at window point `at` go as a block of their own (insert_block): between
  // the two blocks nearest the point in the block list, at the end of the line under it in the
  // source editor; none in the preview.
  std::optional<uint64_t> drop_place(orv_gui::Point at, orv_gui::App& cx) const;
  void replace_text(std::string text, Cx& cx);
  // replace_text keeping the caret's line and column.
  void reload_text(std::string text, Cx& cx);
  void open_empty_document(Cx& cx);
  // The keys go to the document: into the open block or cell, else the source editor in the
  // source modes, else the document itself.
  void focus_keys(Cx& cx);

  // --- places ---
  document::Place caret_place(const orv_gui::App& cx) const;
  void go_to_place(uint64_t line, uint64_t column, Cx& cx);
  void go_to_line(uint64_t line, Cx& cx);
  // The source line at the top of the view.
  uint64_t top_line(const orv_gui::App& cx) const;
  // Shows the waiting place_sync row as far as the view can now.
  void restore_place(Cx& cx);
  // A primary press on drawn block `index` at [start, end): opens it at the pressed point.
  void press_block(size_t index, size_t start, size_t end, const render::Press& press, Cx& cx);
  // Puts the caret at the pressed byte (or the block's start, or the text's end) and emits
  // SecondaryPress; document_focused tells whether the document held the focus.
  void secondary_press_block(bool by_index, size_t index, std::optional<size_t> byte, PressFacts facts,
                             bool document_focused, Cx& cx);
  // A secondary press inside the open input, at an offset of its text (its end without one); what
  // lies there is read in the background, and the latest press wins.
  void secondary_press_open(std::optional<size_t> offset, Cx& cx);
  // key: a heading's start byte as the reading in force listed it.
  void go_to_heading(size_t key, Cx& cx);

  // A press on a task's box at `byte` of the text `reading` was read from: its mark turns
  // between " " and "x" in the source, one undo step, and no block opens.
  void toggle_task(const std::shared_ptr<const document::DocumentBlocks>& reading, size_t byte, Cx& cx);

  // --- the open block ---
  void open_block(bool by_index, size_t index, OpenTarget target, Cx& cx);
  // The document's own keys in the visual mode: page down and up scroll the blocks, the document's
  // end and start open its last or first block with the caret there. True when the key was one.
  bool visual_key(const orv_gui::Keystroke& key, Cx& cx);
  std::optional<Edit> write_back(Cx& cx);
  void discard_open_block(Cx& cx);
  // Keeps the open block open while an overlay of the window holds the focus.
  void lend_focus_to_overlay(Cx& cx);
  // Up (down false) on the input's first line or Down on its last opens the neighbour; true when it did.
  bool leave_block(bool down, Cx& cx);
  // Opens the waiting press once the reading is current; the view calls it each frame.
  void carry_out_waiting_press(Cx& cx);

  // --- commands: each answers 19 when accepted, else a refusal value ---
  uint8_t block_command(document::BlockCommand c, Cx& cx);
  uint8_t table_command(document::TableCommand c, Cx& cx);
  uint8_t format_command(document::InlineFormat f, Cx& cx);
  uint8_t delete_image(uint64_t position, Cx& cx);
  document::CommandText command_text(const orv_gui::App& cx) const;
  // Puts an empty three-by-three table at the caret: 19, or 5 in Preview.
  uint8_t insert_table(Cx& cx);

  // --- the view ---
  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);
  // Item `index` of the block list: block `index`, or the trailing item past the last block.
  orv_gui::AnyElement render_visual_blocks(size_t index, Cx& cx);

  orv_gui::Entity<editor::CodeEditor> source;
  std::shared_ptr<const document::DocumentBlocks> read;
  std::optional<orv_gui::Task<void>> read_task;
  uint64_t text_revision = 0;
  uint64_t echoes = 0;
  uint64_t input_edits = 0;
  ViewMode mode = ViewMode::Visual;
  DocumentLook look;
  OpenState open;
  std::optional<WaitingPress> waiting_press;
  bool command_running = false;
  bool skip_auto_open = false;
  uint64_t press_count = 0;
  orv_gui::FocusHandle focus_handle;
  std::shared_ptr<orv_gui::ListState> block_list;
  std::shared_ptr<ItemHeights> item_heights;
  float typewriter_pad = 0;
  std::optional<CentredKey> centred;
  std::optional<CaretKey> followed;
  // The frame count when the caret moved: the view follows it on a layout drawn after that.
  std::optional<uint64_t> follow_after_frame;
  uint32_t follow_tries = 0;
  // The block list's bounds in the window, as the last frame laid it out.
  std::shared_ptr<orv_gui::Bounds> blocks_on_window = std::make_shared<orv_gui::Bounds>();
  std::optional<orv_gui::FocusHandle> closed_focus;
  std::optional<PlaceSync> place_sync;
  uint64_t sync_generation = 0;
  std::shared_ptr<const std::filesystem::path> folder;
  std::shared_ptr<const render::LinkCallback> on_link;
  std::shared_ptr<const render::TocCallback> on_toc;
  std::shared_ptr<void> overlay_watch;

 private:
  uint8_t run_command(const document::DocumentCommand& c, Cx& cx);
  // Opens the cell at byte `cell` of the table put in or changed at table_start (or of the block holding it).
  void open_inserted_table(size_t table_start, size_t cell, Cx& cx);
  // into_cell: a table command, whose cell at the caret opens again in the visual mode.
  void finish_command(const std::string& name, const document::CommandText& taken, const document::Planned& result,
                      bool into_cell, Cx& cx);
  uint8_t apply_edits(const std::string& name, const document::EditPlan& plan, const document::CommandText& taken,
                      bool into_cell, Cx& cx);
  void apply_reading(uint64_t revision, std::shared_ptr<const document::DocumentBlocks> reading, Cx& cx);
  void on_input_event(forms::text::TextInputEvent e, Cx& cx);
  void watch_overlay(const orv_gui::FocusHandle& lent_to, Cx& cx);
  bool overlay_open(const orv_gui::App& cx) const;
  void set_place_sync(uint64_t row);
  // The work earlier events left for a frame: focus, the saved place, a waiting find, a waiting press.
  void carry_out_waiting_work(orv_gui::Window& window, Cx& cx);
  void centre_typewriter(Cx& cx);
  // Outside typewriter mode: scrolls the least that brings the moved caret back into view.
  void follow_caret(Cx& cx);
  CaretKey caret_key(const orv_gui::App& cx) const;
  orv_gui::AnyElement render_blocks_list(Cx& cx);
  orv_gui::AnyElement render_open_frame(orv_gui::StyleRefinement text_style, orv_gui::App& cx) const;
  orv_gui::AnyElement render_open_cell(orv_gui::App& cx) const;
  // The steps of an item of the block list.
  orv_gui::Div interactive_frame(orv_gui::Div frame, bool by_index, size_t i, Cx& cx);
  std::optional<orv_gui::AnyElement> render_end_item(Cx& cx);
  orv_gui::AnyElement render_block_item(size_t index, Cx& cx);
  std::shared_ptr<const render::PressCallback> block_press_hook(size_t index) const;
  orv_gui::AnyElement render_block_drawing(size_t index, std::shared_ptr<const render::PressCallback> hook,
                                           render::OpenCellSlot* open_cell, Cx& cx);
  std::optional<render::ViewWindow> table_view_window(size_t index, float base_rem);
  orv_gui::AnyElement render_block_source(const document::Block& block, std::shared_ptr<const render::PressCallback> hook,
                                          Cx& cx) const;
  orv_gui::AnyElement measured_item(orv_gui::Div item, size_t index) const;
  orv_gui::Div add_action_handlers(orv_gui::Div root, Cx& cx);
  // The block list's fading bar over the body's right edge, held in view while the pointer is over it.
  orv_gui::Div with_scrollbar(orv_gui::Div body);
  // The open cell's text as its row stores it, and the facts of its line.
  document::CellLineFacts open_cell_facts(std::string_view source_text) const;

  orv_gui::Window* window_ = nullptr;
  orv_gui::WeakEntity<MarkdownDocument> self_;
  std::shared_ptr<const render::DocumentPictures> pictures_;
  // One per item of the block list, so that a frame can hold the focus and take keyboard clicks.
  std::vector<orv_gui::FocusHandle> frame_focus_;
  bool pointer_over_ = false;
  orv_gui::Subscription source_events_;
  std::optional<orv_gui::Task<void>> command_task_;
  // Every press's reading runs to its end, so that an older one can tell it came second.
  std::vector<orv_gui::Task<void>> press_tasks_;

  // --- lists and find (markdown_document_lists.cpp, markdown_document_find.cpp) ---
 public:
  // Enter in the open block's input, Newline in the source editor: true when a list item went on
  // or an empty one ended, false to leave the key to the input or editor.
  bool list_enter_in_block(Cx& cx);
  bool list_newline_in_source(Cx& cx);
  // Tab (indent) and Shift+Tab: the open block's lines shift by four columns, an open cell hands
  // over to the next or previous cell.
  void indent_or_outdent(bool indent, Cx& cx);
  // Source mode: the editor's Newline, caught before the editor sees it, continues lists.
  orv_gui::Div source_list_keys(orv_gui::Div root, Cx& cx);

  // A match shown while the blocks were read again; stamp is text_revision + echoes then.
  struct WaitingMatch {
    size_t start = 0;
    size_t end = 0;
    uint64_t stamp = 0;
  };
  std::optional<WaitingMatch> waiting_match;
  // Shows a range of text() in the current mode: selected in the source, or in the block or cell
  // opened for it, or its source line.
  void reveal_range(size_t start, size_t end, Cx& cx);
  // Once the reading is current: shows the waiting match, or drops it when the text moved on.
  void carry_out_waiting_match(Cx& cx);
  // Ranges of text() in ascending order, replaced all or none as one undo step; false in Preview
  // and when the source refused them.
  bool replace_ranges(std::vector<document::BlockEdit> edits, Cx& cx);
  bool is_read(const orv_gui::App& cx) const { return reading_current(cx); }
  void scroll_to_line(uint64_t line, Cx& cx);
  // The caret `characters` into a line (the last line past the end), stopping at the line's end.
  void move_caret_to(uint64_t line, uint64_t characters, Cx& cx);
  void set_top_line(uint64_t line, Cx& cx);
  // The source caret at a byte (the open block written back first), scrolled into view.
  void place_caret(size_t byte, Cx& cx);
  // A new text outside the history (none to undo): the caret keeps its line and column and the
  // view its top line.
  void reset_text(std::string text, Cx& cx);
  // --- end of lists and find ---
};

}  // namespace orv_tavu_component::documents::model
