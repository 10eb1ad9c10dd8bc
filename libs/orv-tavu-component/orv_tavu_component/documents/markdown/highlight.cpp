#include <orv_tavu_component/documents/markdown/highlight.hpp>

#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::markdown {

size_t marker_width(std::string_view span_text, HighlightKind kind) {
  if (span_text.empty()) orv::stop("a styled span has its marker");
  // The first character: one byte for every marker character, whole sequences otherwise.
  unsigned char lead = static_cast<unsigned char>(span_text[0]);
  size_t clen = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  std::string_view c = span_text.substr(0, clen);
  size_t run = 0;
  while (span_text.substr(run).starts_with(c)) run += c.size();
  size_t m = std::min(run, span_text.size() / 2);
  if (kind == HighlightKind::Emphasis) return c.size() < m ? c.size() : m;
  return m;
}

std::vector<HighlightSpan> highlight_spans(std::string_view text) {
  Node root = parse_markdown(text, markdown_parse_options());
  std::vector<const Node*> all;
  walk_syntax_tree(root, all);
  std::vector<HighlightSpan> out;
  auto add = [&](size_t s, size_t e, HighlightKind k, uint8_t depth = 0) { out.push_back({s, e, k, depth}); };
  for (const Node* n : all) {
    auto [s, e] = node_span(*n);
    std::string_view span = text.substr(s, e - s);
    switch (n->kind) {
      case NodeKind::Strong:
      case NodeKind::Emphasis:
      case NodeKind::Delete:
      case NodeKind::InlineCode: {
        HighlightKind k = n->kind == NodeKind::Strong     ? HighlightKind::Strong
                          : n->kind == NodeKind::Emphasis ? HighlightKind::Emphasis
                          : n->kind == NodeKind::Delete   ? HighlightKind::Strike
                                                          : HighlightKind::Code;
        add(s, e, k);
        size_t w = marker_width(span, k);
        add(s, s + w, HighlightKind::Marker);
        add(e - w, e, HighlightKind::Marker);
        break;
      }
      case NodeKind::Link:
      case NodeKind::LinkReference:
        add(s, e, HighlightKind::Link);
        if (!n->children.empty()) {
          add(s, node_span(n->children.front()).first, HighlightKind::Marker);
          add(node_span(n->children.back()).second, e, HighlightKind::Marker);
        }
        break;
      case NodeKind::Heading: {
        add(s, e, HighlightKind::Heading, static_cast<uint8_t>(n->depth));
        size_t h = 0;
        while (h < span.size() && span[h] == '#') ++h;
        if (h > 0) {
          size_t b = 0;
          while (h + b < span.size() && span[h + b] == ' ') ++b;
          add(s, s + h + b, HighlightKind::Marker);
        }
        break;
      }
      case NodeKind::Blockquote: {
        add(s, e, HighlightKind::Quote);
        size_t l = 0;
        while (true) {
          size_t m = 0;
          while (l + m < span.size() && (span[l + m] == '>' || span[l + m] == ' ')) ++m;
          add(s + l, s + l + m, HighlightKind::Marker);
          size_t lf = span.find('\n', l);
          if (lf == std::string_view::npos) break;
          l = lf + 1;
        }
        break;
      }
      default:
        break;
    }
  }
  std::erase_if(out, [](const HighlightSpan& h) { return h.start >= h.end; });
  return out;
}

std::vector<StyledSpan> styled_source_spans(std::string_view text, const theme::Palette& p) {
  std::vector<HighlightSpan> spans = highlight_spans(text);
  std::vector<std::pair<size_t, size_t>> quiet;  // depth-6 headings read muted
  for (const HighlightSpan& h : spans)
    if (h.kind == HighlightKind::Heading && h.depth == 6) quiet.emplace_back(h.start, h.end);
  std::vector<StyledSpan> out;
  out.reserve(spans.size());
  for (const HighlightSpan& h : spans) {
    bool muted = std::any_of(quiet.begin(), quiet.end(), [&](auto r) { return h.start >= r.first && h.end <= r.second; });
    theme::Hsla regular = muted ? p.fg_muted : p.fg;
    StyledSpan s{h.start, h.end, std::nullopt, std::nullopt, regular, false, false};
    switch (h.kind) {
      case HighlightKind::Strong:
      case HighlightKind::Heading: s.weight = 700; break;
      case HighlightKind::Emphasis: s.italic = true; break;
      case HighlightKind::Strike: {
        size_t n = 0;
        while (h.start + n < h.end && text[h.start + n] == '~') ++n;
        s.start = h.start + n;
        s.end = h.end >= n ? h.end - n : h.start;
        s.color = p.fg_muted;
        s.strikethrough = true;
        break;
      }
      case HighlightKind::Code:
        s.color = p.fg;
        s.background = p.sunken;
        break;
      case HighlightKind::Link: s.color = p.link; break;
      case HighlightKind::Quote: s.color = p.fg_muted; break;
      case HighlightKind::Marker: s.color = p.fg_subtle; break;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<StyledSpan> markdown_source_highlights(std::string_view text, orv_gui::App& cx) {
  return styled_source_spans(text, theme::Theme::global(cx).colors.palette);
}

}  // namespace orv_tavu_component::documents::markdown
