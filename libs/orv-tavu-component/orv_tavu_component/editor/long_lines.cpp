#include <orv_tavu_component/editor/long_lines.hpp>

#include <orv_tavu_component/forms/text/segments.hpp>

namespace orv_tavu_component::editor {

std::uint64_t shown_part_length(std::string_view line) {
  if (line.size() <= long_line_bytes) return line.size();
  auto is_lead = [&](std::uint64_t at) { return (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80; };
  std::uint64_t at = long_line_bytes;
  while (at < line.size() && !is_lead(at)) ++at;
  if (at >= line.size()) return line.size();
  // A cluster is looked for in a bounded stretch only: a run of combining marks has no end.
  constexpr std::uint64_t cluster_reach = 256;
  const std::string_view near = line.substr(0, at + cluster_reach);
  // The first boundary after the one before `at`: `at` itself when it is one.
  const std::uint64_t after = forms::text::next_grapheme_boundary(near, forms::text::previous_grapheme_boundary(near, at));
  return after == at || after < near.size() || near.size() == line.size() ? after : at;
}

ByteRange line_shown_part(const TextBuffer& buffer, std::uint64_t line, const std::optional<GhostText>& ghost) {
  ByteRange r = line_shown_range(buffer, line, ghost);
  if (r.end - r.start > long_line_bytes) {
    r.end = r.start + shown_part_length(std::string_view(buffer.text()).substr(r.start, r.end - r.start));
  }
  return r;
}

}  // namespace orv_tavu_component::editor
