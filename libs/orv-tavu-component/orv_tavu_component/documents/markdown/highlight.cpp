/*
 * Finds the byte ranges of Markdown styles and their markers and gives them colours for drawing
 * the source. A parse yields plain spans, which do not depend on a theme, and a second step maps
 * them to the palette. Spans overlap, and a node's own span comes before its markers and its
 * descendants' spans; the colouring keeps that order. While the user types inside a plain word,
 * the kept spans are moved instead of parsed again.
 */
#include <orv_tavu_component/documents/markdown/highlight.hpp>

#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/forms/text/text_edit.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::markdown {

// Counts how often the first character repeats, capped at half the span so that opening and
// closing markers cannot overlap: "**a**" has a run of 2 and a half of 2, giving 2. Emphasis takes
// one character at most, so "***a***" gives 1 for it and leaves the other two to the strong node
// inside.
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
        // What lies before the first child and after the last is syntax: "[a](b)" gets markers at
        // 0..1 and 2..6. Without children there is no text to set apart.
        if (!n->children.empty()) {
          add(s, node_span(n->children.front()).first, HighlightKind::Marker);
          add(node_span(n->children.back()).second, e, HighlightKind::Marker);
        }
        break;
      case NodeKind::Heading: {
        add(s, e, HighlightKind::Heading, static_cast<uint8_t>(n->depth));
        size_t h = 0;
        while (h < span.size() && span[h] == '#') ++h;
        // A heading underlined with "=" or "-" has no leading "#" and gets no marker here; "## Hi"
        // gets 0..3, blank included.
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
        // Marks the leading ">" and blanks of each line: "> a\n> b" gives 0..2 and 4..6. A
        // continuation line without ">" or indent gives an empty span, which the final erase
        // drops.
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

namespace {

bool word_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool blank_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::vector<HighlightSpan>> shifted_highlight_spans(std::string_view before, const std::vector<HighlightSpan>& spans,
                                                                  std::string_view text) {
  // The edit: bytes [p, old_end) of `before` became [p, new_end).
  const forms::text::TextEdit edit = forms::text::edit_between(before, text);
  const size_t p = edit.at, old_end = edit.old_end, new_end = edit.new_end;
  if (p == old_end && p == new_end) return spans;
  for (size_t i = p; i < old_end; ++i)
    if (!word_byte(before[i])) return std::nullopt;
  for (size_t i = p; i < new_end; ++i)
    if (!word_byte(text[i])) return std::nullopt;
  // The word around the edit, in the new text, and its blanks or the text's ends on both sides.
  size_t ws = p, we = new_end;
  while (ws > 0 && word_byte(text[ws - 1])) --ws;
  while (we < text.size() && word_byte(text[we])) ++we;
  // A word that touches other bytes, such as the "*" in "*old*", may be part of syntax, so it
  // needs a parse.
  if ((ws > 0 && !blank_byte(text[ws - 1])) || (we < text.size() && !blank_byte(text[we]))) return std::nullopt;
  // The rest of the word after the edit is the same in both texts, so its length, we - new_end, is
  // added to the old end. "an old cat" to "an olds cat" has p = old_end = 6 and new_end = 7; the
  // word is 3..7 now and was 3..6.
  const size_t old_we = we - new_end + old_end;
  if (ws == we || ws == old_we) return std::nullopt;  // a word that comes or goes joins or parts blanks
  if (text.find('<') != std::string_view::npos || text.find("]:") != std::string_view::npos) return std::nullopt;
  // No span starts or ends inside the word: its bytes before it stay, those after it move.
  std::vector<HighlightSpan> out = spans;
  // Takes offsets into the old text. In the example above 3 stays, 6 becomes 7, and 4 or 5 makes
  // the whole shift fail. Subtracting old_we first cannot wrap, since x is at least old_we here.
  auto move = [&](size_t& x) {
    if (x <= ws) return true;
    if (x < old_we) return false;
    x = x - old_we + we;
    return true;
  };
  for (HighlightSpan& h : out)
    if (!move(h.start) || !move(h.end)) return std::nullopt;
  return out;
}

// The kept text and spans have to change together, as the next edit is measured against this text;
// that lets one shift follow another. The returned reference is to the member, so the next call
// changes what it shows.
const std::vector<HighlightSpan>& KeptHighlightSpans::of(std::string_view text) {
  parsed_ = false;
  if (text_) {
    if (auto moved = shifted_highlight_spans(*text_, spans_, text)) {
      spans_ = std::move(*moved);
      text_->assign(text);
      return spans_;
    }
  }
  parsed_ = true;
  spans_ = highlight_spans(text);
  text_ = std::string(text);
  return spans_;
}

std::vector<StyledSpan> styled_source_spans(std::string_view text, const theme::Palette& p) {
  return styled_spans(text, highlight_spans(text), p);
}

// Gives one styled span for each input span, in the same order. The spans must be those of this
// very text, because the strike case reads it at their offsets.
std::vector<StyledSpan> styled_spans(std::string_view text, const std::vector<HighlightSpan>& spans, const theme::Palette& p) {
  std::vector<std::pair<size_t, size_t>> quiet;  // depth-6 headings read muted
  for (const HighlightSpan& h : spans)
    if (h.kind == HighlightKind::Heading && h.depth == 6) quiet.emplace_back(h.start, h.end);
  std::vector<StyledSpan> out;
  out.reserve(spans.size());
  for (const HighlightSpan& h : spans) {
    // Holds for the heading's own span as well as those inside it; kinds that set their own colour
    // below override the muted one.
    bool muted = std::any_of(quiet.begin(), quiet.end(), [&](auto r) { return h.start >= r.first && h.end <= r.second; });
    theme::Hsla regular = muted ? p.fg_muted : p.fg;
    StyledSpan s{h.start, h.end, std::nullopt, std::nullopt, regular, false, false};
    switch (h.kind) {
      case HighlightKind::Strong:
      case HighlightKind::Heading: s.weight = 700; break;
      case HighlightKind::Emphasis: s.italic = true; break;
      case HighlightKind::Strike: {
        // Leaves the tildes out, so that the line runs through the words only: "~~a~~" at 0..5
        // becomes 2..3.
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
