/*
 * Turns one request into the variant its format asks for. Plain text takes its own writer and
 * cannot fail here; the other two formats share the HTML renderer, differ in how pictures are
 * handled, and end as CopyFailed when it reports an error.
 */
#include <orv_zivu/copy/convert.hpp>

#include <orv_zivu/output/plain.hpp>

#include <algorithm>
#include <utility>

namespace orv_zivu::copy {

namespace {

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// In "aé" (bytes 61 C3 A9), offset 2 falls inside the é and moves back to 1, while offset 3, the
// end, stays.
std::size_t character_start(std::string_view text, std::size_t at) {
  at = std::min(at, text.size());
  while (at > 0 && at < text.size() && continuation_byte(text[at])) --at;
  return at;
}

}  // namespace

ConversionResult copy_as_convert(ConversionRequest request) {
  // The request is ours alone: whatever branch runs, its text and folder go with this frame.
  ConversionRequest r = std::move(request);
  if (r.format == kCopyPlain) return PlainCopy{output::export_plain(r.text)};
  const bool code = r.format == kCopyHtml;
  auto html = output::render_html(r.text, r.folder, code ? output::PictureMode::as_written() : output::PictureMode::embed());
  if (!html) return CopyFailed{std::move(html).error()};
  if (code) return HtmlCopy{std::move(*html)};
  return RichCopy{std::move(*html), std::move(r.text)};
}

std::string copied_text(std::string whole, std::string selected) {
  return selected.empty() ? std::move(whole) : std::move(selected);
}

// The ends may come in either order: 3 and 2 in "aéb" become 1 and 3, giving "é".
std::string selection_text(std::string_view text, std::size_t start, std::size_t end) {
  std::size_t a = character_start(text, std::min(start, end));
  std::size_t b = character_start(text, std::max(start, end));
  return std::string(text.substr(a, b - a));
}

}  // namespace orv_zivu::copy
