// Copy as, in the window: the clipboard snapshot taken before a conversion and compared after it,
// the conversion on the background executor, and the result written to the clipboard only when
// nobody changed the clipboard meanwhile. One copy runs per window: a new one cancels the last.
#pragma once

#include <orv_zivu/copy/convert.hpp>
#include <orv_zivu/features/notice_request.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime.hpp>

#include <orv/log.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orv_zivu::copy {

inline constexpr std::string_view kCopyTarget = "orv_zivu::export::copy";

// The platform clipboard's HTML as one read saw it: the HTML, none, or a failed read's text.
struct HtmlPart {
  std::optional<std::string> html;
  bool failed = false;  // then `html` holds the failure's text
  bool operator==(const HtmlPart&) const = default;
};

struct ClipboardSnapshot {
  std::optional<orv_gui::ClipboardItem> item;  // none when the framework's clipboard did not read
  HtmlPart html;
  // The same text (or none on both) and HTML parts that agree.
  bool operator==(const ClipboardSnapshot& o) const;
};

// Reads the platform clipboard's HTML (a failure is logged and kept) and the framework
// clipboard's item. Foreground only.
ClipboardSnapshot read_clipboard_html(orv_gui::App& cx);

// What a copy takes from the active document; none without one.
struct CopySource {
  std::string text;
  std::optional<std::filesystem::path> folder;
};

// The window's one running copy, if any.
using CopySlot = std::optional<orv_gui::Task<void>>;

// What the window shows once a copy has ended.
struct CopyShown {
  std::optional<features::NoticeRequest> failure;  // "zivu.copy.failed"
  std::optional<output::HtmlOutput> report;        // the writer's notes, for the report notices
};

// Puts a finished conversion on the clipboard unless the clipboard changed since `started`, in
// which case nothing is written and nothing is shown.
CopyShown finish_copy(ConversionResult result, const ClipboardSnapshot& started, orv_gui::App& cx);

// Starts a copy for `owner`, whose member `slot` holds it: `notify(owner, request, cx)` shows a
// notice and `report(owner, output, cx)` shows an HTML output's report notices.
template <typename T, typename Notify, typename Report>
void copy_as_action(T& owner, CopySlot T::*slot, std::uint8_t format, std::optional<CopySource> source,
                    orv_gui::Context<T>& cx, Notify notify, Report report) {
  if (!source) {
    notify(owner, features::NoticeRequest{features::NoticeKind::Warning, "command.blocked.no_document", {}}, cx);
    return;
  }
  ClipboardSnapshot started = read_clipboard_html(cx);
  ConversionRequest request{std::move(source->text), std::move(source->folder), format};
  // Dropping the running copy cancels it: only the last copy started reaches the clipboard.
  (owner.*slot).reset();
  (owner.*slot) = cx.spawn(
      [request = std::move(request), started = std::move(started), slot, notify, report](
          orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable -> orv_gui::Task<void> {
        auto work = app.background_spawn([r = std::move(request)]() mutable { return copy_as_convert(std::move(r)); });
        ConversionResult result = co_await std::move(work);
        auto done = app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) {
          // The slot's handle is this task: emptying it lets the frame go once this turn ends.
          (me.*slot).reset();
          CopyShown shown = finish_copy(std::move(result), started, c);
          if (shown.failure) notify(me, *shown.failure, c);
          if (shown.report) report(me, *shown.report, c);
        });
        if (!done) orv::log_warn(kCopyTarget, "zivu: a copy finished after its window closed");
      });
}

}  // namespace orv_zivu::copy
