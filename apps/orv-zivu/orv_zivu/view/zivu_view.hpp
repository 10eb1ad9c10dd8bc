// `ZivuView`: one tab's view of one Markdown document, in visual, source or preview mode. It keeps
// the tab's shared text in step with the document under the text lock, keeps texts over the read
// limit in source mode, records what a secondary press hit for its context menu, and hands links
// and pictures to the desktop.
#pragma once

#include <orv_zivu/engine.hpp>
#include <orv_zivu/features/notice_request.hpp>
#include <orv_zivu/view/menu_target.hpp>

#include <orv_tavu_component/documents/model/markdown_document.hpp>
#include <orv_tavu_component/menus/model.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/input/focus.hpp>
#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace orv_zivu::view {

inline constexpr std::string_view kViewTarget = "orv_zivu::view";
inline constexpr std::string_view kMenuTarget = "orv_zivu::view::menu";

// A text longer than this is large: it opens and stays in source mode.
inline constexpr size_t kLargeText = 2'097'152;

inline constexpr uint8_t kVisual = 0, kSource = 1, kPreview = 2;
// "visual", "source", "preview".
std::string_view mode_name(uint8_t mode);
// The document's own mode for a view mode: 0, 1 and 3.
orv_tavu_component::documents::model::ViewMode document_mode(uint8_t mode);

namespace event {
// A refusal code 0 to 18 of a command the view ran or the document refused late.
struct Refusal {
  uint8_t code = 0;
};
// A translated text to show.
struct Notice {
  std::string text;
};
// The text changed, was read again from disk, or has a new saved fingerprint.
struct Changed {};
// A feature's notice to show with its own kind (the pictures pasted or dropped on the document).
struct Said {
  features::NoticeRequest notice;
};
}  // namespace event
using ViewEvent = std::variant<event::Refusal, event::Notice, event::Changed, event::Said>;

class ZivuView : public orv_gui::EventEmitter<ViewEvent> {
 public:
  using Document = orv_tavu_component::documents::model::MarkdownDocument;
  using Cx = orv_gui::Context<ZivuView>;

  ZivuView(SharedTextHandle shared, std::string loaded_fingerprint, orv_gui::Window& window, Cx& cx);

  size_t text_len() const;
  void set_mode(uint8_t mode, orv_gui::Window& window, Cx& cx);
  void on_document_event(const orv_tavu_component::documents::model::DocumentEvent& e, orv_gui::Window& window, Cx& cx);
  // Pictures pasted or dropped on the document are copied beside it and linked at the caret.
  void on_external_content(const orv_tavu_component::documents::model::ExternalContent& content, Cx& cx);
  void replace_text(TextFile file, Cx& cx);
  // The text now differs from the one last loaded or saved.
  bool text_differs() const;
  // The fingerprint of the text just saved; the view then says it changed.
  void set_saved_fingerprint(std::string fingerprint, Cx& cx);
  void set_folder(const std::filesystem::path& folder, Cx& cx);
  void put_text(std::string text, Cx& cx);
  struct Place {
    uint64_t line = 0;
    uint64_t column = 0;
    uint64_t top_row = 0;
  };
  void restore(uint8_t mode, std::optional<Place> place, std::optional<std::string> text, orv_gui::Window& window,
               Cx& cx);
  void note_shown(const orv_gui::App& cx);
  // Takes the window's keys; an empty document then opens a block ready for typing.
  void focus(orv_gui::Window& window, Cx& cx);
  void open_link(const std::string& address, Cx& cx);
  void open_image(const std::string& address, Cx& cx);
  void on_secondary_press(orv_gui::Point at, Cx& cx);
  // Control with the wheel over the view: the text size steps it asks for (positive larger),
  // pixels adding up between events; none without Control.
  std::int64_t on_zoom_wheel(const orv_gui::ScrollEvent& e);
  float wheel_rest() const { return wheel_rest_; }

  // The menu for the current target, none without one.
  std::optional<orv_tavu_component::menus::MenuLevel> context_menu(orv_gui::Window& window, Cx& cx);
  orv_gui::AnyElement render(orv_gui::Window& window, Cx& cx);

  const orv_gui::Entity<Document>& document() const { return document_; }
  uint8_t mode() const { return mode_; }
  uint64_t edit_count() const { return edit_count_; }
  uint64_t menu_generation() const { return generation_; }
  const std::optional<MenuTarget>& menu_target() const { return target_; }
  const std::optional<std::filesystem::path>& base_folder() const { return base_folder_; }
  const orv_gui::FocusHandle& focus_handle() const { return focus_; }
  const SharedTextHandle& shared_text() const { return shared_; }

 private:
  void record_target(MenuTarget target, orv_gui::Point at, Cx& cx);

  std::string loaded_fingerprint_;
  std::optional<std::filesystem::path> base_folder_;
  std::optional<MenuTarget> target_;
  uint64_t generation_ = 0;
  orv_gui::Point press_at_;
  bool asked_ = false;
  orv_gui::FocusHandle focus_;
  orv_gui::Entity<Document> document_;
  SharedTextHandle shared_;
  // The source buffer's version the shared text holds (0: not known), so that a change brings
  // over only the span it touched.
  uint64_t mirrored_version_ = 0;
  // While a block is open: the shared text is the buffer at `version` with [start, end) replaced
  // by `length` bytes of the open block's text, so that a key replaces only those.
  struct MirroredOpen {
    uint64_t version = 0;
    size_t start = 0;
    size_t end = 0;
    size_t length = 0;
  };
  std::optional<MirroredOpen> mirrored_open_;
  uint64_t edit_count_ = 0;
  bool shown_logged_ = false;
  bool told_depth_ = false;
  uint8_t mode_ = kVisual;
  float wheel_rest_ = 0;
  orv_gui::Subscription document_events_;
  orv_gui::Subscription external_events_;
};

}  // namespace orv_zivu::view
