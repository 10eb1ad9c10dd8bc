/*
 * Lets a parser that knows only dollar formulas read TeX ones, by swapping delimiters in a copy of
 * the text and undoing the swap in the tree. The first step parses the original text to learn
 * where a formula may stand, pairs the delimiters and writes the copy; the second takes the tree
 * parsed from that copy and the same swap record. Every replacement keeps the byte count, so only
 * positions at the swapped delimiters need repair. Dollars that could pair with the new ones are
 * hidden meanwhile behind a byte the text does not use.
 */
#include <orv_tavu_component/documents/markdown/tex.hpp>

#include <orv_tavu_component/documents/markdown.hpp>
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <orv_markdown/parse.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::markdown::tex {
namespace {

// The text being swapped, for the link rule that looks at a node's first byte.
thread_local std::string_view current_text;

constexpr std::string_view kTarget = "orv_tavu_component::documents::markdown::tex";

using orv_markdown::Node;
using orv_markdown::NodeKind;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// One entry for each byte of the text; a set entry ends an open formula in the scan.
struct Protection {
  std::vector<uint8_t> mask;
  void set(size_t a, size_t b, bool on) {
    b = std::min(b, mask.size());
    for (size_t i = a; i < b; ++i) mask[i] = on ? 1 : 0;
  }
};

// Protects the bytes of a container's descendants that no formula may cross.
void protect_descendants(const Node& container, Protection& p) {
  std::vector<const Node*> walk;
  walk_syntax_tree(container, walk);
  std::vector<std::string> open;  // open HTML elements of this container
  auto holds_code = [&] {
    return std::any_of(open.begin(), open.end(), [](const std::string& n) { return tree::tag_style(n) == tree::InlineStyle::Code; });
  };
  size_t code_start = 0;
  for (size_t k = 1; k < walk.size(); ++k) {
    const Node& n = *walk[k];
    auto [s, e] = node_span(n);
    switch (n.kind) {
      case NodeKind::InlineCode:
      case NodeKind::InlineMath:
      case NodeKind::FootnoteReference:
      case NodeKind::Image:
      case NodeKind::ImageReference:
        p.set(s, e, true);
        break;
      case NodeKind::Link:
      case NodeKind::LinkReference:
        // The walk is in pre-order, so code or images inside the link text come later and are
        // protected again. For "[a](b)" only byte 1 is opened.
        p.set(s, e, true);
        // The link text stays open to the swap; destination, title and label do not. Autolinks
        // (no "[") stay wholly protected.
        if (!n.children.empty() && current_text.size() > s && current_text[s] == '[')
          p.set(s + 1, node_span(n.children.back()).second, false);
        break;
      case NodeKind::Html: {
        p.set(s, e, true);
        auto tag = tree::read_inline_html(n.value);
        if (!tag || !tree::tag_style(tag->name)) break;
        bool before = holds_code();
        if (!tag->closing && tag->name == "a") {
          for (size_t i = open.size(); i-- > 0;)
            if (open[i] == "a") {
              open.resize(i);
              break;
            }
        }
        if (!tag->closing) {
          open.push_back(tag->name);
        } else {
          // Closes the innermost element of that name and all opened after it; a closing tag
          // without a match changes nothing.
          for (size_t i = open.size(); i-- > 0;)
            if (open[i] == tag->name) {
              open.resize(i);
              break;
            }
        }
        bool after = holds_code();
        // Only the change into and out of code counts, so nested code elements make one range,
        // from the end of the outer opening tag to the start of the tag that ends the last of
        // them.
        if (!before && after) code_start = e;
        if (before && !after) p.set(code_start, s, true);
        break;
      }
      default:
        break;
    }
  }
  // Code still open at the end protects the rest of the container.
  if (holds_code()) p.set(code_start, node_span(container).second, true);
}

}  // namespace

TexSwap& TexSwap::operator=(TexSwap&& o) noexcept {
  pairs = std::move(o.pairs);
  outer_spaces = std::move(o.outer_spaces);
  // Must be asked before the string moves: a short string's bytes lie inside the object, so a view
  // of them would be left pointing into o. A view of outside text is copied as it is.
  bool own = o.text.data() == o.changed.data() && !o.changed.empty();
  changed = std::move(o.changed);
  text = own ? std::string_view(changed) : o.text;
  substitute = o.substitute;
  return *this;
}

TexSwap swap_tex_delimiters(std::string_view text, const orv_markdown::ParseOptions& options) {
  TexSwap swap;
  swap.text = text;
  // Becomes the lowest of the bytes 1 to 8 that is absent from the text, so that each one found
  // later is known to stand for a dollar; 0 means that none is free.
  uint8_t sub = 0;
  for (uint8_t v = 1; v <= 8; ++v)
    if (text.find(char(v)) == std::string_view::npos) {
      sub = v;
      break;
    }
  bool has_delims = text.find("\\(") != std::string_view::npos || text.find("\\[") != std::string_view::npos;
  if (sub == 0) {
    if (has_delims) orv::log_warn(kTarget, "markdown: \\( reads as text; every stand-in byte is used");
    return swap;
  }
  if (!has_delims) return swap;

  auto root = orv_markdown::parse(text, options);
  if (!root) orv::stop("markdown without MDX always parses");
  std::vector<const Node*> all;
  walk_syntax_tree(*root, all);
  Protection prot;
  prot.mask.assign(text.size(), 0);
  current_text = text;
  std::vector<size_t> dollars;
  for (const Node* c : all) {
    if (c->kind != NodeKind::Heading && c->kind != NodeKind::TableCell && c->kind != NodeKind::Paragraph) continue;
    protect_descendants(*c, prot);
    auto [s, e] = node_span(*c);
    bool open = false;
    size_t opener = 0;
    char closer = 0;
    for (size_t i = s; i < e;) {
      // A formula cannot reach across protected bytes, so an opener before them is given up.
      if (prot.mask[i]) {
        open = false;
        ++i;
        continue;
      }
      char ch = text[i];
      if (ch == '$') {
        dollars.push_back(i);
        ++i;
        continue;
      }
      if (ch == '\\' && i + 1 < e) {
        char n = text[i + 1];
        if ((n == '(' || n == '[') && !open) {
          open = true;
          opener = i;
          closer = n == '(' ? ')' : ']';
        } else if (open && n == closer && !prot.mask[i + 1]) {
          // Blank content makes no pair but still ends the formula. "\(a\)" is recorded as 0, 2,
          // 3, 5: start and end of the opener, then of the closer.
          std::string_view content = text.substr(opener + 2, i - opener - 2);
          if (!std::all_of(content.begin(), content.end(), is_ascii_space))
            swap.pairs.push_back({opener, opener + 2, i, i + 2});
          open = false;
        }
        // Skips the escaped character too: in "\\(" the two backslashes go together and the
        // parenthesis opens nothing.
        i += 2;
        continue;
      }
      ++i;
    }
  }
  // The view must not outlast the caller's text.
  current_text = {};
  if (swap.pairs.empty()) return swap;

  std::string copy(text);
  const char sc = char(sub);
  for (size_t d : dollars) copy[d] = sc;
  for (size_t k = 0; k < swap.pairs.size(); ++k) {
    auto [os, oe, cs, ce] = swap.pairs[k];
    // The scan stepped over escaped dollars, and one of those inside the content could end the
    // formula early.
    for (size_t i = oe; i < cs; ++i)
      if (copy[i] == '$') copy[i] = sc;
    // A dollar right before would join the new one into a longer run. The space then goes outside
    // the formula, and its offset is noted for removal.
    if (os > 0 && copy[os - 1] == '$') {
      copy[os] = ' ';
      copy[os + 1] = '$';
      swap.outer_spaces.push_back(os);
    } else {
      copy[os] = '$';
      copy[os + 1] = ' ';
    }
    // The same on the closing side: "\(a\)\(b\)" becomes "$ a$ $ b $", with the outer space at 4.
    // A lone "\(a\)" becomes "$ a $".
    bool next_starts_here = k + 1 < swap.pairs.size() && swap.pairs[k + 1][0] == ce;
    if (next_starts_here || (ce < copy.size() && copy[ce] == '$')) {
      copy[cs] = '$';
      copy[cs + 1] = ' ';
      swap.outer_spaces.push_back(cs + 1);
    } else {
      copy[cs] = ' ';
      copy[cs + 1] = '$';
    }
  }
  if (!orv::is_valid_utf8(copy)) orv::stop("ASCII swaps keep UTF-8");
  std::sort(swap.outer_spaces.begin(), swap.outer_spaces.end());
  swap.changed = std::move(copy);
  swap.text = swap.changed;
  swap.substitute = sub;
  return swap;
}

namespace {

// Moves the column as far as the offset and leaves the line alone, so the move has to stay within
// one line.
void move_point(orv_markdown::Point& p, size_t offset) {
  int64_t delta = int64_t(offset) - int64_t(p.offset);
  p.offset = offset;
  p.column = uint32_t(int64_t(p.column) + delta);
}

void replace_substitutes(std::string& v, char sub) { std::replace(v.begin(), v.end(), sub, '$'); }

void restore_formula(Node& n, const TexSwap& swap) {
  auto [s, e] = node_span(n);
  // Finds the last pair that opens at or before the node. The node belongs to it only if it starts
  // on one of the opener's two bytes; otherwise it is a dollar formula of the source and stays as
  // it is.
  auto it = std::upper_bound(swap.pairs.begin(), swap.pairs.end(), s,
                             [](size_t x, const std::array<size_t, 4>& p) { return x < p[0]; });
  if (it == swap.pairs.begin()) return;
  const auto& pair = *(it - 1);
  if (!(pair[0] <= s && s < pair[1])) return;
  std::string_view t = swap.text;
  std::string v = n.value;
  // The parser drops one space from each end when both are there, so they are put back before the
  // swap's own are removed. "$ a $" goes from "a" to " a " and back to "a"; "$ a$" keeps its space
  // as " a" and loses only the first.
  if (e >= s + 3 && t[s + 1] == ' ' && t[e - 2] == ' ') v = " " + v + " ";
  if (e == pair[3] && !v.empty()) v.pop_back();
  if (s == pair[0] && !v.empty()) v.erase(0, 1);
  replace_substitutes(v, char(swap.substitute));
  n.value = std::move(v);
  move_point(n.position->start, pair[0]);
  move_point(n.position->end, pair[3]);
}

}  // namespace

void restore_tex_delimiters(Node& root, const TexSwap& swap) {
  if (swap.pairs.empty()) return;
  const char sub = char(swap.substitute);
  auto outer = [&](size_t off) { return std::binary_search(swap.outer_spaces.begin(), swap.outer_spaces.end(), off); };
  std::vector<Node*> stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (n->kind == NodeKind::InlineMath) restore_formula(*n, swap);
    if (n->children.empty()) continue;
    for (Node& c : n->children) {
      if (c.kind != NodeKind::Text) continue;
      replace_substitutes(c.value, sub);
      // A space between two formulas may be noted for both ends of a text node; once removed here
      // it leaves the value empty, and the check below does not take it twice.
      if (outer(c.position->start.offset) && !c.value.empty() && c.value.front() == ' ') {
        c.value.erase(0, 1);
        move_point(c.position->start, c.position->start.offset + 1);
      }
      size_t end = c.position->end.offset;
      if (end > 0 && outer(end - 1) && !c.value.empty() && c.value.back() == ' ') {
        c.value.pop_back();
        move_point(c.position->end, end - 1);
      }
    }
    std::erase_if(n->children, [](const Node& c) { return c.kind == NodeKind::Text && c.value.empty(); });
    // Pointers are taken only after the erase, which moves the children within their vector.
    for (Node& c : n->children) stack.push_back(&c);
  }
}

}  // namespace orv_tavu_component::documents::markdown::tex
