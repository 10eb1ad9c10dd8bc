/*
 * Guards the clipboard around a conversion: a snapshot is read before it starts, and finish_copy
 * reads another and compares the two before writing. Plain text and HTML code go through the field
 * clipboard, rich text through the platform clipboard with its Markdown beside it. Write errors
 * come back as a failure notice, and the HTML forms also return their output for the report.
 */
#include <orv_zivu/copy/copy_as.hpp>

#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_platform/clipboard.hpp>

namespace orv_zivu::copy {

namespace {

std::optional<std::string> item_text(const std::optional<orv_gui::ClipboardItem>& item) {
  return item ? item->text : std::nullopt;
}

features::NoticeRequest copy_failed(std::string error) {
  return {features::NoticeKind::Error, "zivu.copy.failed", {{"error", std::move(error)}}};
}

}  // namespace

// Of the framework's item only the text counts, so an item without text equals no item at all.
bool ClipboardSnapshot::operator==(const ClipboardSnapshot& o) const {
  return item_text(item) == item_text(o.item) && html == o.html;
}

ClipboardSnapshot read_clipboard_html(orv_gui::App& cx) {
  ClipboardSnapshot s;
  auto html = orv_platform::clipboard_read_html();
  if (html) {
    s.html.html = std::move(*html);
  } else {
    std::string text = html.error().text();
    orv::log_warn(kCopyTarget, "zivu: the clipboard's HTML did not read: {}", text);
    // The failed flag keeps an error message from matching real HTML with the same characters; two
    // reads failing with the same message still compare equal.
    s.html = HtmlPart{std::move(text), true};
  }
  if (auto item = orv_tavu_component::forms::text::field_clipboard(cx).read()) s.item = std::move(*item);
  return s;
}

CopyShown finish_copy(ConversionResult result, const ClipboardSnapshot& started, orv_gui::App& cx) {
  CopyShown shown;
  // Compared before the result is looked at, so even a failed conversion shows nothing once the
  // clipboard has changed.
  if (read_clipboard_html(cx) != started) {
    orv::log_info(kCopyTarget, "zivu: the clipboard changed first; a copy is dropped");
    return shown;
  }
  auto write_plain = [&](std::string text) -> orv::Result<> {
    orv_gui::ClipboardItem item;
    item.text = std::move(text);
    return orv_tavu_component::forms::text::field_clipboard(cx).write(item);
  };
  if (auto* failed = std::get_if<CopyFailed>(&result)) {
    shown.failure = copy_failed(failed->error.text());
  } else if (auto* plain = std::get_if<PlainCopy>(&result)) {
    // The size is taken before the move, which leaves the string's content unspecified.
    std::size_t bytes = plain->text.size();
    if (auto wrote = write_plain(std::move(plain->text)); !wrote) shown.failure = copy_failed(wrote.error().text());
    else orv::log_info(kCopyTarget, "zivu: {} bytes copied as plain text", bytes);
  } else if (auto* code = std::get_if<HtmlCopy>(&result)) {
    std::size_t bytes = code->html.html.size();
    if (auto wrote = write_plain(std::move(code->html.html)); !wrote) {
      shown.failure = copy_failed(wrote.error().text());
    } else {
      orv::log_info(kCopyTarget, "zivu: {} bytes copied as HTML code", bytes);
      // The HTML string was moved out above; what the report still needs are the notes beside it.
      shown.report = std::move(code->html);
    }
  } else {
    auto& rich = std::get<RichCopy>(result);
    orv_platform::ClipboardHtml entry{std::move(rich.html.html), std::move(rich.markdown)};
    if (auto wrote = orv_platform::clipboard_copy(entry); !wrote) shown.failure = copy_failed(wrote.error().text());
    else shown.report = std::move(rich.html);
  }
  return shown;
}

}  // namespace orv_zivu::copy
