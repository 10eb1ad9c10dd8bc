/*
 * Ties one document entity to a text that is shared behind a lock, and turns the document's events
 * into view events. Each text change is copied into the shared text, where possible as the changed
 * span alone; mirrored_version_ and mirrored_open_ record which state of the buffer the shared
 * text matches, and code that writes the shared text by another way must reset both. Presses take
 * a second path: they are recorded as a target, and the next render builds the menu from it and
 * opens it once. Texts above kLargeText are held in source mode throughout.
 */
#include <orv_zivu/view/zivu_view.hpp>

#include <orv_zivu/actions.hpp>
#include <orv_zivu/export/pictures.hpp>
#include <orv_zivu/features/pictures_run.hpp>
#include <orv_zivu/fingerprint.hpp>
#include <orv_zivu/menus/choices.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/menus/hosts.hpp>

#include <orv_gui/window.hpp>
#include <orv_gui/window/portal.hpp>

#include <orv/allowed_link.hpp>
#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace orv_zivu::view {

namespace model = orv_tavu_component::documents::model;

// Defined in menu.cpp; the parameters must stay the same in both places, or the call in open_image
// no longer links.
bool is_web_picture(std::string_view address);

// The switch has no default: any other number drops out of it and reaches the stop.
std::string_view mode_name(uint8_t mode) {
  switch (mode) {
    case kVisual: return "visual";
    case kSource: return "source";
    case kPreview: return "preview";
  }
  orv::stop("a view mode is 0, 1 or 2");
}

model::ViewMode document_mode(uint8_t mode) {
  switch (mode) {
    case kVisual: return model::ViewMode::Visual;
    case kSource: return model::ViewMode::Source;
    case kPreview: return model::ViewMode::Preview;
  }
  orv::stop("a view mode is 0, 1 or 2");
}

namespace {

std::string view_text(const orv_gui::App& cx, std::string_view key) { return *orv_ui::i18n::text(cx, key); }

// The copy is made while the guard is still held, so the caller can use the result without the
// lock.
std::string current_text(SharedText& shared) {
  auto guard = shared.lock();
  return guard.text();
}

orv_gui::Entity<model::MarkdownDocument> make_document(const SharedTextHandle& shared, orv_gui::Window& window,
                                                       ZivuView::Cx& cx) {
  std::string text = current_text(*shared);
  // Chosen before the text is moved away below. The constructor applies the same test to mode_,
  // and the two must agree, since view and document each keep a mode. A text of exactly kLargeText
  // bytes still opens as visual.
  const model::ViewMode mode = text.size() > kLargeText ? model::ViewMode::Source : model::ViewMode::Visual;
  return cx.new_entity<model::MarkdownDocument>([&](model::MarkdownDocument::Cx& dc) {
    return model::MarkdownDocument(std::move(text), mode, window, dc);
  });
}

// Brings `shared`, the buffer's text at version `was`, up to the buffer's text by replacing only the
// span the changes since then cover: before the first change's start and after the shortest end
// left untouched, nothing moved. False when the journal no longer holds those changes.
bool follow_edits(std::string& shared, const orv_tavu_component::editor::TextBuffer& buffer, uint64_t was) {
  // Version 0 stands for "matches no version of the buffer", so the caller has to copy the whole
  // text.
  if (was == 0) return false;
  const auto edits = buffer.edits_since(was);
  if (!edits) return false;
  // Example: "hello world" has 11 bytes, and its last five are replaced by three. The edit has
  // start 6, old_end 11 and new_len 3, so len becomes 9, head 6 and tail 0, and the final replace
  // swaps five bytes at 6 for the buffer's three.
  uint64_t len = shared.size(), head = len, tail = len;
  for (const auto& e : *edits) {
    // Each edit is measured against the length the edits before it left. The check also keeps the
    // unsigned subtraction below from wrapping.
    if (e.start > e.old_end || e.old_end > len) return false;
    len = len - (e.old_end - e.start) + e.new_len;
    head = std::min(head, e.start);
    tail = std::min(tail, len - (e.start + e.new_len));
  }
  const uint64_t old_len = shared.size();
  // The computed length must arrive at the buffer's, and head and tail must not overlap in either
  // text, or the counts passed to replace would wrap around.
  if (len != buffer.len() || head + tail > old_len || head + tail > len) return false;
  shared.replace(head, old_len - tail - head, buffer.text(), head, len - tail - head);
  return true;
}

}  // namespace

// Members are initialised in the order the class declares them: document_ reads `shared` before
// shared_ moves from it, so document_ must stay declared ahead of shared_.
ZivuView::ZivuView(SharedTextHandle shared, std::string loaded_fingerprint, orv_gui::Window& window, Cx& cx)
    : loaded_fingerprint_(std::move(loaded_fingerprint)), document_(make_document(shared, window, cx)),
      shared_(std::move(shared)) {
  mode_ = text_len() > kLargeText ? kSource : kVisual;
  // When the lengths agree, the shared text counts as a mirror of this buffer version, and the
  // first change can be applied as a span instead of a full copy.
  if (const auto& b = document_.read(cx).source.read(cx).buffer(); b.len() == text_len()) mirrored_version_ = b.version();
  // A link pressed in the document leaves the editor only through the view's rule.
  auto weak = cx.weak_entity();
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx&) {
    d.set_link_handler([weak](const std::string& url, orv_gui::Window&, orv_gui::App& c) {
      (void)weak.update(c, [&](ZivuView& v, Cx& vc) { v.open_link(url, vc); });
    });
  });
  // The subscription keeps this raw pointer, so the window must outlive document_events_.
  orv_gui::Window* w = &window;
  document_events_ = cx.subscribe<model::DocumentEvent>(
      document_, [w](ZivuView& v, orv_gui::Entity<model::MarkdownDocument>, const model::DocumentEvent& e, Cx& c) {
        v.on_document_event(e, *w, c);
      });
  external_events_ = cx.subscribe<model::ExternalContent>(
      document_, [](ZivuView& v, orv_gui::Entity<model::MarkdownDocument>, const model::ExternalContent& e, Cx& c) {
        v.on_external_content(e, c);
      });
}

// Turns a pasted picture or dropped files into one request for attach_pictures. The callbacks
// receive the view as an argument and hold `at` by value, so they keep no reference to anything
// local. With a place the text goes in through insert_block, without one through insert_text.
void ZivuView::on_external_content(const model::ExternalContent& content, Cx& cx) {
  features::PictureRequest request;
  std::optional<uint64_t> at;  // a drop's own place; a paste goes to the caret
  if (const auto* pasted = std::get_if<model::external::PastedPicture>(&content)) {
    request = features::picture::Pasted{pasted->bytes, pasted->format};
  } else {
    const auto& dropped = std::get<model::external::DroppedFiles>(content);
    request = features::picture::Files{std::vector<std::filesystem::path>(dropped.paths.begin(), dropped.paths.end())};
    at = dropped.at;
  }
  features::attach_pictures(
      *this, cx, std::move(request), mode_, [](const ZivuView& v) { return v.base_folder(); },
      [at](ZivuView& v, const std::string& text, Cx& c) {
        return v.document_.update(c, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
          return at ? d.insert_block(*at, text, dc) : d.insert_text(text, dc);
        });
      },
      [](ZivuView&, const features::NoticeRequest& notice, Cx& c) { c.emit(ViewEvent(event::Said{notice})); });
}

// Takes the lock itself, so the callers here use it only where they hold no guard of their own.
size_t ZivuView::text_len() const {
  auto guard = shared_->lock();
  return guard.text().size();
}

void ZivuView::set_mode(uint8_t mode, orv_gui::Window&, Cx& cx) {
  const size_t n = text_len();
  // Source is accepted at every length, so the switch made when a text outgrows the limit cannot
  // be refused here. A refused mode leaves mode_ and the document as they were.
  if (mode != kSource && n > kLargeText) {
    orv::log_info(kViewTarget, "zivu: a large file stays in source");
    cx.emit(ViewEvent(event::Notice{view_text(cx, "zivu.large.modes")}));
    return;
  }
  orv::log_info(kViewTarget, "zivu: switches to {}", mode_name(mode));
  mode_ = mode;
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
    d.set_mode(document_mode(mode), dc);
  });
  cx.notify();
}

void ZivuView::on_document_event(const model::DocumentEvent& e, orv_gui::Window& window, Cx& cx) {
  if (std::holds_alternative<model::event::TextChanged>(e)) {
    const model::MarkdownDocument& d = document_.read(cx);
    // Into the shared text's own storage, the changed span only: a copy of a long text at every
    // keystroke is most of the key's cost.
    const auto& buffer = d.source.read(cx).buffer();
    // While a block is open, the full text is the buffer with the span from start to end replaced
    // by `middle`. Example: a buffer of 100 bytes with span 20 to 30 and a middle of 12 makes a
    // shared text of 102.
    if (std::optional<model::MarkdownDocument::OpenSpan> span = d.open_span(cx)) {
      auto guard = shared_->lock();
      std::string& shared = guard.text();
      std::optional<size_t> was;  // the length the shared text holds at the span's start
      // Same version and same span as last time: the previous middle still stands there. In the
      // example the next key finds was = 12 and replaces just those bytes.
      if (mirrored_open_ && mirrored_open_->version == buffer.version() && mirrored_open_->start == span->start &&
          mirrored_open_->end == span->end)
        was = mirrored_open_->length;
      else if (mirrored_version_ != 0 && mirrored_version_ == buffer.version())
        was = span->end - span->start;
      // The first test keeps the subtraction in the second from wrapping. The second requires the
      // text outside the span to be equally long on both sides (102 - 12 and 100 - 10); otherwise
      // the text is copied whole.
      if (was && span->start + *was <= shared.size() && shared.size() - *was == buffer.len() - (span->end - span->start))
        shared.replace(span->start, *was, span->middle);
      else
        shared = d.text(cx);
      mirrored_open_ = MirroredOpen{buffer.version(), span->start, span->end, span->middle.size()};
      // The shared text now holds the block's unsaved middle and so equals no buffer version;
      // mirrored_open_ alone describes it.
      mirrored_version_ = 0;
    } else {
      auto guard = shared_->lock();
      std::string& shared = guard.text();
      // The open block written back in place is already in the shared text.
      bool current = false;
      if (mirrored_open_ && mirrored_version_ == 0 && shared.size() == buffer.len()) {
        const MirroredOpen& m = *mirrored_open_;
        // Holds only if the buffer changed by exactly one edit, that edit put text of the mirrored
        // length into the mirrored span, and the bytes agree. In the example this is the edit of
        // 20 to 30 into 12 bytes.
        const auto edits = buffer.edits_since(m.version);
        current = edits && edits->size() == 1 && edits->front().start == m.start && edits->front().old_end == m.end &&
                  edits->front().new_len == m.length && shared.compare(m.start, m.length, buffer.text(), m.start, m.length) == 0;
      }
      // Coming from an open block, mirrored_version_ is 0 and follow_edits declines at once, so a
      // block written back differently leads to a full copy.
      if (!current && !follow_edits(shared, buffer, mirrored_version_)) shared.assign(buffer.text());
      mirrored_version_ = buffer.version();
      mirrored_open_.reset();
    }
    ++edit_count_;
    // Runs after both guards above are gone, because text_len and set_mode lock the shared text
    // again.
    if (text_len() > kLargeText && mode_ != kSource) {
      orv::log_info(kViewTarget, "zivu: the text grew past the read limit");
      set_mode(kSource, window, cx);
    }
    note_shown(cx);
    cx.emit(ViewEvent(event::Changed{}));
    cx.notify();
  } else if (const auto* press = std::get_if<model::event::SecondaryPress>(&e)) {
    const auto& p = press->context;
    record_target(target::Block{p.link, p.image, p.code, p.offset, p.block_kind, p.level, p.in_table},
                  window.mouse_position(), cx);
  } else if (const auto* refused = std::get_if<model::event::Refused>(&e)) {
    cx.emit(ViewEvent(event::Refusal{static_cast<uint8_t>(refused->refusal)}));
  } else {
    // Once per view: a document nested past the display's depth shows its deepest part as text.
    if (!told_depth_ && document_.read(cx).read->past_depth()) {
      constexpr size_t kDepth = orv_tavu_component::documents::tree::kDisplayDepth;
      told_depth_ = true;
      orv::log_info(kViewTarget, "zivu: nested past {} levels, shown as source text", kDepth);
      cx.emit(ViewEvent(event::Said{features::NoticeRequest{
          features::NoticeKind::Warning, "zivu.deep", {{"depth", std::to_string(kDepth)}}}}));
    }
    note_shown(cx);
    cx.notify();
  }
}

void ZivuView::note_shown(const orv_gui::App& cx) {
  // Asked at every key: the logged flag first, as the reading's check compares the whole text.
  if (shown_logged_) return;
  // Source mode needs no reading. In the other modes the flag stays unset while the reading lags
  // behind the text, and a later call writes the message.
  if (mode_ != kSource && !document_.read(cx).reading_current(cx)) return;
  shown_logged_ = true;
  orv::log_info(kViewTarget, "zivu: shown as {}", mode_name(mode_));
}

void ZivuView::focus(orv_gui::Window& window, Cx& cx) {
  window.input().focus(focus_);
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
    d.open_empty_document(dc);
    d.focus_keys(dc);
  });
}

void ZivuView::replace_text(TextFile file, Cx& cx) {
  // Copied before `file` is moved into the shared state, as the document needs a text of its own.
  std::string text = file.text;
  {
    // The block ends the lock before the document is updated, since handling a TextChanged event
    // takes it again.
    auto guard = shared_->lock();
    guard.file() = std::move(file);
    guard.text() = text;
  }
  // The shared text was set without following the buffer, so neither record describes it any
  // longer; clearing both keeps the next change from patching a span into the wrong text.
  mirrored_version_ = 0;
  mirrored_open_.reset();
  // The new text becomes the state that text_differs compares with, so it starts out as unchanged.
  loaded_fingerprint_ = text_fingerprint(text);
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
    d.replace_text(std::move(text), dc);
  });
  cx.emit(ViewEvent(event::Changed{}));
  cx.notify();
}

void ZivuView::set_saved_fingerprint(std::string fingerprint, Cx& cx) {
  loaded_fingerprint_ = std::move(fingerprint);
  // The text is the same, but the answer of text_differs may have turned, so listeners are told to
  // ask again.
  cx.emit(ViewEvent(event::Changed{}));
  cx.notify();
}

// Goes by content and not by edit_count_: a letter typed and then removed gives false again.
bool ZivuView::text_differs() const {
  auto guard = shared_->lock();
  return !matches_fingerprint(guard.text(), loaded_fingerprint_);
}

void ZivuView::set_folder(const std::filesystem::path& folder, Cx& cx) {
  // Paths are compared as written, so "a/b" and "a/./b" count as two folders and the second is set
  // anew.
  if (base_folder_ && *base_folder_ == folder) return;
  base_folder_ = folder;
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) { d.set_folder(folder, dc); });
  cx.notify();
}

// Unlike replace_text, this leaves loaded_fingerprint_ alone, so the text counts as an edit of the
// loaded one. Copying into the shared text is left to on_document_event. An open block is written
// back first.
void ZivuView::put_text(std::string text, Cx& cx) {
  document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
    d.write_back(dc);
    d.replace_text(std::move(text), dc);
  });
}

// The order matters: the text decides which modes are allowed, and the place is looked up last, in
// the final text and mode.
void ZivuView::restore(uint8_t mode, std::optional<Place> place, std::optional<std::string> text,
                       orv_gui::Window& window, Cx& cx) {
  if (text) {
    document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
      d.replace_text(std::move(*text), dc);
    });
  }
  // Asking for source directly when the text is too long avoids the notice set_mode would send for
  // a refused mode.
  set_mode(text_len() <= kLargeText ? mode : kSource, window, cx);
  if (place) {
    document_.update(cx, [&](model::MarkdownDocument& d, model::MarkdownDocument::Cx& dc) {
      d.go_to_place(place->line, place->column, dc);
    });
  }
}

// Links pressed in the document and the menu's open row both end here, so this one check decides
// for both; a refused address leads to a notice and is not opened.
void ZivuView::open_link(const std::string& address, Cx& cx) {
  if (orv::is_allowed_link(address)) {
    orv::log_info(kViewTarget, "zivu: opens a link outside");
    orv_gui::open_url(cx, address);
    return;
  }
  orv::log_info(kViewTarget, "zivu: a link of another kind was refused");
  cx.emit(ViewEvent(event::Notice{view_text(cx, "office.link.refused")}));
}

void ZivuView::open_image(const std::string& address, Cx& cx) {
  if (is_web_picture(address)) {
    orv::log_info(kMenuTarget, "zivu: a picture opens in the browser");
    orv_gui::open_url(cx, address);
    return;
  }
  if (auto path = pictures::picture_file_path(address, base_folder_)) {
    // With an error code, exists reports a failed lookup as false instead of throwing, so an
    // unreadable path ends in the notice below.
    std::error_code ec;
    if (std::filesystem::exists(*path, ec)) {
      // Shown in the file manager only: a document's picture is never handed to an opener here.
      orv_gui::reveal_path(cx, path->string());
      return;
    }
  }
  orv::log_info(kMenuTarget, "zivu: a picture with no file here");
  cx.emit(ViewEvent(event::Notice{view_text(cx, "zivu.image.no_file")}));
}

void ZivuView::on_secondary_press(orv_gui::Point at, Cx& cx) {
  // In visual mode the document reports its own SecondaryPress with the block that was hit;
  // recording here as well would overwrite that target.
  if (mode_ == kVisual) return;
  orv::log_info(kMenuTarget, "zivu: a right press in {}", mode_name(mode_));
  if (mode_ == kSource) record_target(target::Source{}, at, cx);
  else record_target(target::Preview{}, at, cx);
}

std::int64_t ZivuView::on_zoom_wheel(const orv_gui::ScrollEvent& e) {
  if (!e.modifiers.control) return 0;
  return menus::wheel_zoom_steps(e.in_lines, e.dy, wheel_rest_);
}

namespace {

// Each step is one look command, dispatched as the menu's Zoom In and Zoom Out would be.
void dispatch_zoom(std::int64_t steps, orv_gui::Window& window) {
  // At most one loop runs: 3 sends Larger three times, -2 sends Smaller twice, and 0 sends
  // nothing.
  for (; steps > 0; --steps) window.dispatch_action(zivu::Larger{});
  for (; steps < 0; ++steps) window.dispatch_action(zivu::Smaller{});
}

}  // namespace

void ZivuView::record_target(MenuTarget target, orv_gui::Point at, Cx& cx) {
  // The first press gets 1 and each later one the next number, so two presses on the same spot are
  // still separate requests to the menu host.
  generation_ = target_ ? generation_ + 1 : 1;
  target_ = std::move(target);
  press_at_ = at;
  // Makes the next render open the menu for this press.
  asked_ = false;
  cx.notify();
}

orv_gui::AnyElement ZivuView::render(orv_gui::Window& window, Cx& cx) {
  // Without a target there is no level, and the host below gets an empty one.
  std::optional<orv_tavu_component::menus::MenuLevel> level = context_menu(window, cx);
  auto weak = cx.weak_entity();
  orv_gui::AnyElement doc = orv_gui::view_element(orv_gui::AnyView(document_));
  // The menu host holds no content of its own: it opens at the press point, which is in window
  // coordinates, and a host around the document would take the document's height away.
  orv_tavu_component::menus::ContextMenu host(orv_gui::ElementId("zivu-menu"),
                                              orv_gui::AnyElement(orv_gui::div().id("zivu-menu-anchor")),
                                              level.value_or(orv_tavu_component::menus::MenuLevel{}));
  orv_gui::AnyElement menu;
  if (target_ && !asked_) {
    // The first drawing after a press opens the menu there; later drawings leave the host as it is.
    asked_ = true;
    menu = orv_gui::AnyElement(std::move(host).on_request(generation_, press_at_));
  } else {
    menu = orv_gui::AnyElement(std::move(host));
  }
  return orv_gui::div()
      .id("zivu-view")
      .track_focus(focus_)
      .with_style([](orv_gui::StyleRefinement& s) {
        s.width = orv_gui::full();
        s.height = orv_gui::full();
        s.flex_grow = 1.0f;
        s.min_height = orv_gui::px(0);
        s.flex_direction = orv_gui::FlexDirection::Column;
      })
      .on_mouse_down([weak](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ec) {
        if (e.button != orv_gui::MouseButton::Right) return;
        (void)weak.update(*ec.app, [&](ZivuView& v, Cx& vc) { v.on_secondary_press(e.position, vc); });
      })
      // Taken on the way down, so the document under the pointer does not scroll as well.
      .on_scroll(
          [weak](const orv_gui::ScrollEvent& e, orv_gui::EventContext& ec) {
            // Without Control the event travels on, and the document scrolls as usual.
            if (!e.modifiers.control) return;
            ec.stop_propagation();
            std::int64_t steps = 0;
            (void)weak.update(*ec.app, [&](ZivuView& v, Cx&) { steps = v.on_zoom_wheel(e); });
            // The look changes every document, this view's too: the steps go out once the view is free.
            if (ec.window) dispatch_zoom(steps, *ec.window);
          },
          orv_gui::Phase::Capture)
      .child(std::move(menu))
      .child(orv_gui::div()
                 .id("zivu-view-document")
                 .with_style([](orv_gui::StyleRefinement& s) {
                   s.flex_grow = 1.0f;
                   // A minimum of zero lets this flex child become smaller than its content, so a
                   // long document does not force the view taller than its window area.
                   s.min_height = orv_gui::px(0);
                   s.width = orv_gui::full();
                   s.flex_direction = orv_gui::FlexDirection::Column;
                 })
                 .child(std::move(doc)));
}

}  // namespace orv_zivu::view
