// Inline content: code spans, formulas, escapes, references, HTML, autolinks, links and images
// by a bracket stack, emphasis, strong and strikethrough by a delimiter list.
#include <orv_markdown/internal.hpp>
#include <orv_markdown/scan.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace orv_markdown::detail {
namespace {

using namespace scan;
constexpr size_t npos = std::string_view::npos;

// Offsets into the content buffer, which is shorter than 4 GiB like the text.
struct INode {
  NodeKind kind = NodeKind::Text;
  bool literal_autolink = false;
  bool delimiter = false;  // a run on the delimiter list
  bool alt_pending = false;  // an image whose description is still its children
  uint32_t start = 0;
  uint32_t end = 0;
  int parent = -1, first = -1, last = -1, prev = -1, next = -1;
  std::string value;
  std::unique_ptr<FieldValues> fields;
};

// The inline nodes of a container in chunks that never move: a long paragraph's list grows
// without copying itself, so it never needs twice its size.
class INodeStore {
 public:
  INode& operator[](size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const INode& operator[](size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  size_t size() const { return size_; }
  INode& emplace_back() {
    if ((size_ >> kShift) == chunks_.size()) chunks_.push_back(std::make_unique<INode[]>(kChunk));
    return (*this)[size_++];
  }
  void push_back(INode&& n) { emplace_back() = std::move(n); }
  // Empties the store; the chunks serve the next container.
  void clear() {
    for (size_t i = 0; i < size_; ++i) (*this)[i] = INode{};
    size_ = 0;
  }

 private:
  static constexpr size_t kShift = 10, kChunk = size_t(1) << kShift, kMask = kChunk - 1;
  std::vector<std::unique_ptr<INode[]>> chunks_;
  size_t size_ = 0;
};

struct Delim {
  int node;
  char c;
  int len;
  int orig;
  bool can_open;
  bool can_close;
  int prev = -1, next = -1;
};

struct Bracket {
  int node;
  size_t pos;  // buffer offset of "[" (or "!" of "![")
  bool image;
  int delim_top;  // the last delimiter when the bracket opened
};

// Runs of one character (backticks, dollars) by length, for finding a closer in linear time.
class Runs {
 public:
  void build(std::string_view s, char c) {
    built_ = true;
    for (size_t i = 0; i < s.size();) {
      if (s[i] != c) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < s.size() && s[j] == c) ++j;
      by_len_[j - i].push_back(i);
      i = j;
    }
  }
  bool built() const { return built_; }
  size_t closer(size_t after, size_t len) const {
    auto it = by_len_.find(len);
    if (it == by_len_.end()) return npos;
    auto p = std::upper_bound(it->second.begin(), it->second.end(), after);
    return p == it->second.end() ? npos : *p;
  }

 private:
  bool built_ = false;
  std::map<size_t, std::vector<size_t>> by_len_;
};

// The working lists of one container, kept from container to container so that their storage is
// allocated once a parse rather than once a paragraph.
struct InlineScratch {
  INodeStore nodes;
  // Fields of links and calls handed to the tree, emptied for the next: a text of many links
  // would otherwise allocate and free one each.
  std::vector<std::unique_ptr<FieldValues>> spare_fields;
  std::vector<Delim> delims;
  std::vector<Bracket> brackets;
};

// The bytes that may start inline syntax under the constructs switched on.
std::array<bool, 256> special_bytes(const Constructs& c) {
  std::array<bool, 256> special{};
  for (char ch : std::string_view("\n\r`\\&<[]!*_")) special[uint8_t(ch)] = true;
  if (c.gfm_strikethrough) special['~'] = true;
  if (c.math_text) special['$'] = true;
  if (c.gfm_autolink_literal) special['@'] = special[':'] = special['w'] = true;
  return special;
}

class InlineParser {
 public:
  InlineParser(const InlineContext& ctx, const ContentView& content, InlineScratch& scratch)
      : ctx_(ctx), c_(ctx.options.constructs), s_(content.text), map_(content.map), nodes_(scratch.nodes),
        delims_(scratch.delims), brackets_(scratch.brackets), spare_fields_(scratch.spare_fields) {
    nodes_.clear();
    delims_.clear();
    brackets_.clear();
    nodes_.push_back(INode{});  // the container
    nodes_[0].kind = NodeKind::Paragraph;
    special_ = special_bytes(c_);
    min_dollars_ = ctx.options.math_text_single_dollar ? 1 : 2;
  }

  void run(Node& parent) {
    size_t i = 0;
    text_start_ = 0;
    while (i < s_.size()) {
      unsigned char c = uint8_t(s_[i]);
      if (!special_[c]) {
        ++i;
        continue;
      }
      size_t next = handle(i);
      if (next == i) {
        ++i;  // the character stays in the text run
        continue;
      }
      i = next;
      text_start_ = i;
    }
    flush_text(s_.size());
    process_emphasis(-1);
    link_held_emails();
    settle_image_alts();
    convert(parent);
  }

 private:
  const InlineContext& ctx_;
  const Constructs& c_;
  std::string_view s_;
  MapView map_;
  INodeStore& nodes_;
  std::vector<Delim>& delims_;
  int delim_last_ = -1;
  int delim_first_ = -1;
  std::vector<Bracket>& brackets_;
  std::vector<std::unique_ptr<FieldValues>>& spare_fields_;
  size_t link_barrier_ = 0;  // brackets below this index may not open links
  std::array<bool, 256> special_{};
  size_t text_start_ = 0;
  Runs backticks_, dollars_;
  size_t min_dollars_ = 2;
  size_t no_html_end_[4] = {npos, npos, npos, npos};  // "-->", "?>", "]]>", ">": none from here on

  // An email literal whose domain runs over a "_" that may close emphasis: the text ends at that
  // "_" when it does, which only the emphasis pass knows, so the link waits for it.
  // An address whose local part may begin in "_" runs before it takes in those that stay text,
  // which also only the emphasis pass knows.
  struct HeldEmail {
    size_t start;        // the local part's first byte
    size_t cut;          // the "_" run that may close, npos for none
    int cut_node = -1;   // the run's delimiter node
    size_t end;          // the domain's end when no emphasis closes there
    bool cut_ok, end_ok;  // whether the address up to the cut, or up to the end, is valid
    size_t far = npos;   // how far back the local part may reach over "_" runs, npos for not at all
    size_t at = 0;       // the "@"
    bool protocol = false;  // written with "mailto:" or "xmpp:", which the link keeps as it is
  };
  std::vector<HeldEmail> held_emails_;
  size_t no_literal_before_ = 0;  // a held email's domain, where no other literal starts
  int underscore_openers_ = 0;    // "_" runs on the delimiter list that may open

  std::unique_ptr<FieldValues> new_fields() {
    if (spare_fields_.empty()) return std::make_unique<FieldValues>();
    std::unique_ptr<FieldValues> f = std::move(spare_fields_.back());
    spare_fields_.pop_back();
    return f;
  }
  void recycle(std::unique_ptr<FieldValues>& f) {
    // Made anew rather than assigned, so that no text keeps its capacity.
    f->~FieldValues();
    new (f.get()) FieldValues();
    spare_fields_.push_back(std::move(f));
  }

  int add(NodeKind kind, size_t start, size_t end, std::string value = {}) {
    INode n;
    n.kind = kind;
    n.start = start;
    n.end = end;
    n.value = std::move(value);
    nodes_.push_back(std::move(n));
    int id = int(nodes_.size() - 1);
    append_child(0, id);
    return id;
  }

  void append_child(int parent, int id) {
    INode& p = nodes_[size_t(parent)];
    INode& n = nodes_[size_t(id)];
    n.parent = parent;
    n.prev = p.last;
    n.next = -1;
    if (p.last >= 0) nodes_[size_t(p.last)].next = id;
    else p.first = id;
    p.last = id;
  }

  void unlink(int id) {
    INode& n = nodes_[size_t(id)];
    INode& p = nodes_[size_t(n.parent)];
    if (n.prev >= 0) nodes_[size_t(n.prev)].next = n.next;
    else p.first = n.next;
    if (n.next >= 0) nodes_[size_t(n.next)].prev = n.prev;
    else p.last = n.prev;
    n.prev = n.next = -1;
  }

  // Moves the siblings after `after` (to the end of its parent) into `into`.
  void adopt_after(int after, int into) {
    int c = nodes_[size_t(after)].next;
    while (c >= 0) {
      int nx = nodes_[size_t(c)].next;
      unlink(c);
      append_child(into, c);
      c = nx;
    }
  }

  // Moves the siblings strictly between a and b into `into`.
  void adopt_between(int a, int b, int into) {
    int c = nodes_[size_t(a)].next;
    while (c >= 0 && c != b) {
      int nx = nodes_[size_t(c)].next;
      unlink(c);
      append_child(into, c);
      c = nx;
    }
  }

  void flush_text(size_t upto) {
    if (upto > text_start_) {
      size_t e = upto;
      if (upto < s_.size() && is_eol(s_[upto])) {
        while (e > text_start_ && (s_[e - 1] == ' ' || s_[e - 1] == '\t')) --e;
      }
      if (e > text_start_) add(NodeKind::Text, text_start_, e, std::string(s_.substr(text_start_, e - text_start_)));
    }
    text_start_ = upto;
  }

  // Handles the special character at i; returns where scanning goes on (i to keep it as text).
  size_t handle(size_t i) {
    char c = s_[i];
    switch (c) {
      case '\n':
      case '\r':
        return line_ending(i);
      case '`':
        return c_.code_text ? code_like(i, '`', backticks_, 1, NodeKind::InlineCode) : i;
      case '$':
        return code_like(i, '$', dollars_, min_dollars_, NodeKind::InlineMath);
      case '\\':
        return backslash(i);
      case '&':
        return reference(i);
      case '<':
        return angle(i);
      case '[':
        return open_bracket(i, false);
      case '!':
        if (i + 1 < s_.size() && s_[i + 1] == '[' && c_.label_start_image) return open_bracket(i, true);
        return i;
      case ']':
        return close_bracket(i);
      case '*':
      case '_':
        return c_.attention ? delimiter_run(i) : i;
      case '~':
        return delimiter_run(i);
      case '@':
        return email_literal(i);
      case ':':
        return url_literal(i);
      case 'w':
        return www_literal(i);
      default:
        return i;
    }
  }

  size_t eol_length(size_t i) const {
    return (s_[i] == '\r' && i + 1 < s_.size() && s_[i + 1] == '\n') ? 2 : 1;
  }

  size_t line_ending(size_t i) {
    size_t spaces = 0;
    while (i - spaces > text_start_ && s_[i - 1 - spaces] == ' ') ++spaces;
    bool hard = spaces >= 2 && c_.hard_break_trailing;
    flush_text(i);
    size_t n = eol_length(i);
    if (hard) {
      add(NodeKind::Break, i - spaces, i + n);
    } else {
      add(NodeKind::Text, i, i + n, std::string(s_.substr(i, n)));
    }
    return i + n;
  }

  size_t backslash(size_t i) {
    if (i + 1 >= s_.size()) return i;
    char n = s_[i + 1];
    if (is_eol(n) && c_.hard_break_escape) {
      flush_text(i);
      size_t len = eol_length(i + 1);
      add(NodeKind::Break, i, i + 1 + len);
      return i + 1 + len;
    }
    if (is_ascii_punct(n) && c_.character_escape) {
      flush_text(i);
      add(NodeKind::Text, i, i + 2, std::string(1, n));
      return i + 2;
    }
    return i;
  }

  size_t reference(size_t i) {
    if (!c_.character_reference) return i;
    std::string out;
    size_t len = character_reference(s_.substr(i), out);
    if (len == 0) return i;
    flush_text(i);
    add(NodeKind::Text, i, i + len, std::move(out));
    return i + len;
  }

  size_t code_like(size_t i, char ch, Runs& runs, size_t min_len, NodeKind kind) {
    size_t j = i;
    while (j < s_.size() && s_[j] == ch) ++j;
    size_t len = j - i;
    if (len < min_len) {
      flush_text(j);
      return j;
    }
    if (!runs.built()) runs.build(s_, ch);
    size_t close = runs.closer(i, len);
    if (close == npos || close < j) {
      // No closer: the run is text.
      flush_text(j);
      return j;
    }
    flush_text(i);
    std::string_view inner = s_.substr(j, close - j);
    auto spacey = [](char x) { return x == ' ' || x == '\n' || x == '\r'; };
    bool all_space = std::all_of(inner.begin(), inner.end(), spacey);
    if (inner.size() >= 2 && spacey(inner.front()) && spacey(inner.back()) && !all_space) {
      inner.remove_prefix(1);
      if (!inner.empty() && inner.front() == '\n' && s_[j] == '\r') inner.remove_prefix(1);
      inner.remove_suffix(1);
      if (!inner.empty() && inner.back() == '\r' && s_[close - 1] == '\n') inner.remove_suffix(1);
    }
    add(kind, i, close + len, std::string(inner));
    return close + len;
  }

  size_t angle(size_t i) {
    std::string_view rest = s_.substr(i);
    if (c_.autolink) {
      // URI autolink: a scheme of 2 to 32 characters, ":", no white space, "<" or ">".
      size_t k = 1;
      if (k < rest.size() && is_ascii_alpha(rest[k])) {
        while (k < rest.size() && k <= 33 && (is_ascii_alnum(rest[k]) || rest[k] == '+' || rest[k] == '.' || rest[k] == '-')) ++k;
        if (k >= 3 && k <= 33 && k < rest.size() && rest[k] == ':') {
          size_t e = k + 1;
          while (e < rest.size() && rest[e] != '>' && rest[e] != '<' && (uint8_t(rest[e]) > 0x20 || rest[e] == '\0')) ++e;
          if (e < rest.size() && rest[e] == '>') {
            flush_text(i);
            std::string url(rest.substr(1, e - 1));
            int l = add(NodeKind::Link, i, i + e + 1);
            nodes_[size_t(l)].fields = new_fields();
            nodes_[size_t(l)].fields->url = url;
            add_text_child(l, i + 1, i + e, url);
            return i + e + 1;
          }
        }
      }
      // Email autolink.
      size_t e = 1;
      auto local = [](char x) { return is_ascii_alnum(x) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(x) != npos; };
      while (e < rest.size() && local(rest[e])) ++e;
      if (e > 1 && e < rest.size() && rest[e] == '@') {
        size_t d = e + 1;
        bool ok = true;
        size_t labels = 0;
        for (;;) {
          size_t ls = d;
          while (d < rest.size() && (is_ascii_alnum(rest[d]) || rest[d] == '-') && d - ls < 63) ++d;
          if (d == ls || rest[ls] == '-' || rest[d - 1] == '-') {
            ok = false;
            break;
          }
          ++labels;
          if (d < rest.size() && rest[d] == '.') {
            ++d;
            continue;
          }
          break;
        }
        if (ok && labels > 0 && d < rest.size() && rest[d] == '>') {
          flush_text(i);
          std::string addr(rest.substr(1, d - 1));
          int l = add(NodeKind::Link, i, i + d + 1);
          nodes_[size_t(l)].fields = new_fields();
          nodes_[size_t(l)].fields->url = "mailto:" + addr;
          add_text_child(l, i + 1, i + d, addr);
          return i + d + 1;
        }
      }
    }
    if (c_.html_text) {
      size_t len = html_at(i);
      if (len > 0) {
        flush_text(i);
        add(NodeKind::Html, i, i + len, std::string(s_.substr(i, len)));
        return i + len;
      }
    }
    return i;
  }

  // Inline HTML at i, remembering searches for a terminator that failed so that no text is
  // searched twice.
  size_t html_at(size_t i) {
    std::string_view rest = s_.substr(i);
    int slot = -1;
    if (rest.substr(0, 4) == "<!--") slot = 0;
    else if (rest.substr(0, 2) == "<?") slot = 1;
    else if (rest.substr(0, 9) == "<![CDATA[") slot = 2;
    else if (rest.size() > 2 && rest[1] == '!' && is_ascii_alpha(rest[2])) slot = 3;
    if (slot >= 0 && no_html_end_[slot] != npos && i >= no_html_end_[slot]) return 0;
    size_t len = html_inline(rest);
    if (len == 0 && slot >= 0) {
      bool short_form = slot == 0 && (rest.substr(4, 1) == ">" || rest.substr(4, 2) == "->");
      if (!short_form) no_html_end_[slot] = i;
    }
    return len;
  }

  void add_text_child(int parent, size_t start, size_t end, std::string value) {
    INode n;
    n.kind = NodeKind::Text;
    n.start = start;
    n.end = end;
    n.value = std::move(value);
    nodes_.push_back(std::move(n));
    append_child(parent, int(nodes_.size() - 1));
  }

  // ---- emphasis, strong, strikethrough
  // Whether the run [i, j) of one delimiter character can open and can close.
  std::pair<bool, bool> flanking(size_t i, size_t j) const {
    char32_t before = decode_before(s_, i);
    size_t l = 0;
    char32_t after = j < s_.size() ? decode_at(s_, j, &l) : U'\n';
    bool after_ws = is_unicode_whitespace(after), before_ws = is_unicode_whitespace(before);
    bool after_p = is_unicode_punctuation(after), before_p = is_unicode_punctuation(before);
    bool left = !after_ws && (!after_p || before_ws || before_p);
    bool right = !before_ws && (!before_p || after_ws || after_p);
    if (s_[i] == '_') return {left && (!right || before_p), right && (!left || after_p)};
    return {left, right};
  }

  size_t delimiter_run(size_t i) {
    char c = s_[i];
    size_t j = i;
    while (j < s_.size() && s_[j] == c) ++j;
    size_t len = j - i;
    if (c == '~') {
      if (len > 2 || (len == 1 && !ctx_.options.gfm_strikethrough_single_tilde)) {
        flush_text(j);
        return j;
      }
    }
    auto [can_open, can_close] = flanking(i, j);
    flush_text(i);
    int node = add(NodeKind::Text, i, j, std::string(s_.substr(i, len)));
    if (!held_emails_.empty() && held_emails_.back().cut == i) held_emails_.back().cut_node = node;
    if (!can_open && !can_close) return j;
    nodes_[size_t(node)].delimiter = true;
    Delim d{node, c, int(len), int(len), can_open, can_close, delim_last_, -1};
    delims_.push_back(d);
    if (c == '_' && can_open) ++underscore_openers_;
    int id = int(delims_.size() - 1);
    if (delim_last_ >= 0) delims_[size_t(delim_last_)].next = id;
    else delim_first_ = id;
    delim_last_ = id;
    return j;
  }

  void remove_delim(int id) {
    Delim& d = delims_[size_t(id)];
    if (d.c == '_' && d.can_open) --underscore_openers_;
    if (d.prev >= 0) delims_[size_t(d.prev)].next = d.next;
    if (d.next >= 0) delims_[size_t(d.next)].prev = d.prev;
    else delim_last_ = d.prev;
    if (delim_first_ == id) delim_first_ = d.next;
    d.prev = d.next = -2;
  }

  static int bottom_slot(const Delim& d) {
    int ci = d.c == '*' ? 0 : d.c == '_' ? 1 : 2;
    return ci * 6 + (d.orig % 3) * 2 + (d.can_open ? 1 : 0);
  }

  // Matches delimiters above `bottom` (a delimiter id, or -1 for all).
  void process_emphasis(int bottom) {
    std::array<int, 18> openers_bottom;
    openers_bottom.fill(bottom);
    int closer = bottom >= 0 ? delims_[size_t(bottom)].next : -1;
    if (bottom < 0) {
      // The first delimiter of the list.
      closer = delim_first_;
    }
    while (closer >= 0) {
      Delim& cl = delims_[size_t(closer)];
      if (!cl.can_close) {
        closer = cl.next;
        continue;
      }
      int slot = bottom_slot(cl);
      int opener = cl.prev;
      bool found = false;
      while (opener >= 0 && opener != bottom && opener != openers_bottom[size_t(slot)]) {
        Delim& op = delims_[size_t(opener)];
        if (op.c == cl.c && op.can_open) {
          if (cl.c == '~') {
            found = op.len == cl.len;
          } else {
            bool odd = (cl.can_open || op.can_close) && (op.orig + cl.orig) % 3 == 0 &&
                       !(op.orig % 3 == 0 && cl.orig % 3 == 0);
            found = !odd;
          }
          if (found) break;
        }
        opener = op.prev;
      }
      if (!found) {
        openers_bottom[size_t(slot)] = cl.prev;
        int nx = cl.next;
        if (!cl.can_open) remove_delim(closer);
        closer = nx;
        continue;
      }
      Delim& op = delims_[size_t(opener)];
      int use = cl.c == '~' ? cl.len : (cl.len >= 2 && op.len >= 2 ? 2 : 1);
      INode& on = nodes_[size_t(op.node)];
      INode& cn = nodes_[size_t(cl.node)];
      on.end -= size_t(use);
      on.value.resize(on.value.size() - size_t(use));
      size_t span_start = on.end;
      size_t span_end = cn.start + size_t(use);
      cn.start += size_t(use);
      // A run is one character repeated: cutting its end keeps the text and costs nothing, where
      // cutting its front would move the whole run at every match.
      cn.value.resize(cn.value.size() - size_t(use));
      op.len -= use;
      cl.len -= use;
      NodeKind kind = cl.c == '~' ? NodeKind::Delete : use == 2 ? NodeKind::Strong : NodeKind::Emphasis;
      INode wrap;
      wrap.kind = kind;
      wrap.start = span_start;
      wrap.end = span_end;
      nodes_.push_back(std::move(wrap));
      int w = int(nodes_.size() - 1);
      int opener_node = delims_[size_t(opener)].node;
      int closer_node = delims_[size_t(closer)].node;
      adopt_between(opener_node, closer_node, w);
      // Insert the wrapper after the opener's node.
      INode& wn = nodes_[size_t(w)];
      INode& onode = nodes_[size_t(opener_node)];
      wn.parent = onode.parent;
      wn.prev = opener_node;
      wn.next = onode.next;
      if (onode.next >= 0) nodes_[size_t(onode.next)].prev = w;
      else nodes_[size_t(onode.parent)].last = w;
      onode.next = w;
      // Delimiters between the two are spent.
      for (int d = delims_[size_t(opener)].next; d >= 0 && d != closer;) {
        int nx = delims_[size_t(d)].next;
        remove_delim(d);
        d = nx;
      }
      if (delims_[size_t(opener)].len == 0) {
        unlink(opener_node);
        remove_delim(opener);
      }
      if (delims_[size_t(closer)].len == 0) {
        int nx = delims_[size_t(closer)].next;
        unlink(closer_node);
        remove_delim(closer);
        closer = nx;
      }
    }
    // Whatever is left above the bottom stays text.
    int d = bottom >= 0 ? delims_[size_t(bottom)].next : -1;
    if (bottom < 0) {
      d = delim_first_;
    }
    while (d >= 0) {
      int nx = delims_[size_t(d)].next;
      remove_delim(d);
      d = nx;
    }
  }

  // ---- links and images
  size_t open_bracket(size_t i, bool image) {
    if (!image && !c_.label_start_link) return i;
    size_t len = image ? 2 : 1;
    flush_text(i);
    int node = add(NodeKind::Text, i, i + len, image ? "![" : "[");
    brackets_.push_back({node, i, image, delim_last_});
    return i + len;
  }

  // What the bracket b becomes when "]" at i closes it: a footnote call, a link, an image, one of
  // their references, or text (kind Text). Looks only at the brackets' text and what follows.
  struct Closing {
    NodeKind kind = NodeKind::Text;
    std::string url;
    std::optional<std::string> title;
    std::string label;
    std::string identifier;
    ReferenceKind rk = ReferenceKind::Shortcut;
    size_t end = 0;
  };

  Closing classify_close(const Bracket& b, size_t i, size_t bracket_index) {
    Closing out;
    if (!b.image && bracket_index < link_barrier_) return out;
    size_t inner_start = b.pos + (b.image ? 2 : 1);
    std::string_view inner = s_.substr(inner_start, i - inner_start);
    size_t after = i + 1;

    // Footnote call "[^label]"; after "!" it is a call all the same, the "!" staying text.
    // No definition has a longer label: longer text is never normalised, which would cost its
    // length at every "]" of a deep nesting.
    if (c_.gfm_label_start_footnote && inner.size() >= 2 && inner.size() <= 999 && inner[0] == '^') {
      std::string id = normalize_label(inner.substr(1));
      if (!id.empty() && ctx_.facts.footnotes.count(id)) {
        out.kind = NodeKind::FootnoteReference;
        out.identifier = std::move(id);
        out.label = std::string(inner.substr(1));
        out.end = i + 1;
        return out;
      }
    }

    if (after < s_.size() && s_[after] == '(') {
      if (inline_link_tail(after, &out.url, &out.title, &out.end)) {
        out.kind = b.image ? NodeKind::Image : NodeKind::Link;
        return out;
      }
    }
    size_t ll = after < s_.size() ? link_label(s_.substr(after)) : 0;
    std::string_view ref_label;
    if (ll > 2) {
      ref_label = s_.substr(after + 1, ll - 2);
      out.rk = ReferenceKind::Full;
      out.end = after + ll;
    } else if (after + 1 < s_.size() && s_[after] == '[' && s_[after + 1] == ']') {
      ref_label = inner;
      out.rk = ReferenceKind::Collapsed;
      out.end = after + 2;
    } else {
      ref_label = inner;
      out.rk = ReferenceKind::Shortcut;
      out.end = after;
    }
    bool label_ok = ref_label.size() <= 999;
    if (out.rk != ReferenceKind::Full && label_ok) {
      // The link text serves as label only when it would scan as one.
      std::string bracketed = "[" + std::string(ref_label) + "]";
      label_ok = link_label(bracketed) == bracketed.size();
    }
    if (label_ok) {
      std::string identifier = normalize_label(ref_label);
      if (!identifier.empty() && ctx_.facts.definitions.count(identifier)) {
        out.kind = b.image ? NodeKind::ImageReference : NodeKind::LinkReference;
        out.label = std::string(ref_label);
        out.identifier = std::move(identifier);
      }
    }
    return out;
  }

  size_t close_bracket(size_t i) {
    if (brackets_.empty() || !c_.label_end) return i;
    Bracket b = brackets_.back();
    Closing c = classify_close(b, i, brackets_.size() - 1);
    if (c.kind == NodeKind::Text) {
      pop_bracket();
      return i;
    }
    flush_text(i);

    if (c.kind == NodeKind::FootnoteReference) {
      // Any nodes after the bracket are part of the label.
      int n = b.node;
      while (nodes_[size_t(n)].next >= 0) unlink(nodes_[size_t(n)].next);
      size_t call_start = b.pos;
      if (b.image) {
        INode& bang = nodes_[size_t(n)];
        bang.end = bang.start + 1;
        bang.value = "!";
        ++call_start;
      } else {
        unlink(n);
      }
      INode& f = nodes_.emplace_back();
      f.kind = NodeKind::FootnoteReference;
      f.start = call_start;
      f.end = c.end;
      f.fields = new_fields();
      f.fields->identifier = std::move(c.identifier);
      f.fields->label = std::move(c.label);
      append_child(0, int(nodes_.size() - 1));
      drop_delims_after(b.delim_top);
      pop_bracket();
      return c.end;
    }

    process_emphasis(b.delim_top);
    NodeKind kind = c.kind;
    INode& ln = nodes_.emplace_back();
    ln.kind = kind;
    ln.start = b.pos;
    ln.end = c.end;
    ln.fields = new_fields();
    int l = int(nodes_.size() - 1);
    FieldValues& f = *nodes_[size_t(l)].fields;
    f.url = std::move(c.url);
    f.title = std::move(c.title);
    if (kind == NodeKind::LinkReference || kind == NodeKind::ImageReference) {
      f.identifier = std::move(c.identifier);
      f.label = std::move(c.label);
    }
    f.reference_kind = c.rk;
    int opener = b.node;
    adopt_after(opener, l);
    unlink(opener);
    append_child(0, l);
    pop_bracket();
    if (kind == NodeKind::Image || kind == NodeKind::ImageReference) {
      // Written once the paragraph is read: images nested in images would copy every inner
      // description into each outer one.
      nodes_[size_t(l)].alt_pending = true;
    } else {
      flatten_literal_links(l);
      link_barrier_ = brackets_.size();
    }
    return c.end;
  }

  // Whether a literal link over [start, end) would run into the text of an open bracket that
  // becomes a link, image or footnote call at a "]" inside it: such text holds no literal links.
  bool literal_closes_bracket(size_t start, size_t end) {
    if (brackets_.empty() || !c_.label_end) return false;
    size_t top = brackets_.size();
    int nested = 0;  // "[" inside the literal, closed by its own "]"
    for (size_t k = start; k < end && top > 0; ++k) {
      if (s_[k] == '\\') {
        ++k;
      } else if (s_[k] == '[') {
        ++nested;
      } else if (s_[k] == ']') {
        if (nested > 0) {
          --nested;
          continue;
        }
        --top;
        if (classify_close(brackets_[top], k, top).kind != NodeKind::Text) return true;
      }
    }
    return false;
  }

  void pop_bracket() {
    brackets_.pop_back();
    link_barrier_ = std::min(link_barrier_, brackets_.size());
  }

  void drop_delims_after(int top) {
    int d = top >= 0 ? delims_[size_t(top)].next : -1;
    if (top < 0) {
      d = delim_first_;
    }
    while (d >= 0) {
      int nx = delims_[size_t(d)].next;
      remove_delim(d);
      d = nx;
    }
  }

  // The text of a subtree without its markup, for image descriptions; images inside it give
  // their own description's text.
  void plain_text(int n, std::string& out) const {
    std::vector<int> stack;
    for (int c = nodes_[size_t(n)].last; c >= 0; c = nodes_[size_t(c)].prev) stack.push_back(c);
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      const INode& x = nodes_[size_t(c)];
      out += x.value;
      for (int k = x.last; k >= 0; k = nodes_[size_t(k)].prev) stack.push_back(k);
    }
  }

  // Each outermost image takes the plain text of its children as its description and drops
  // them, so a nesting of images is read once.
  void settle_image_alts() {
    std::vector<int> stack{0};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      INode& x = nodes_[size_t(n)];
      if (x.alt_pending) {
        std::string alt;
        plain_text(n, alt);
        x.fields->alt = std::move(alt);
        x.first = x.last = -1;
        x.alt_pending = false;
        continue;
      }
      for (int c = x.last; c >= 0; c = nodes_[size_t(c)].prev) stack.push_back(c);
    }
  }

  // Literal autolinks inside link text become text again: links do not nest.
  void flatten_literal_links(int n) {
    std::vector<int> stack{n};
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      for (int k = nodes_[size_t(c)].first; k >= 0; k = nodes_[size_t(k)].next) {
        INode& x = nodes_[size_t(k)];
        if (x.literal_autolink) {
          x.kind = NodeKind::Text;
          x.literal_autolink = false;
          x.value = nodes_[size_t(x.first)].value;
          x.first = x.last = -1;
          recycle(x.fields);
        } else if (x.first >= 0) {
          stack.push_back(k);
        }
      }
    }
  }

  bool inline_link_tail(size_t at, std::string* url, std::optional<std::string>* title, size_t* end) {
    size_t i = at + 1;
    auto ws = [&](size_t k) {
      while (k < s_.size() && is_ascii_whitespace(s_[k])) ++k;
      return k;
    };
    i = ws(i);
    if (i < s_.size() && s_[i] == ')') {
      *end = i + 1;
      return true;
    }
    auto dest = link_destination(s_.substr(i));
    if (!dest) return false;
    *url = unescape(dest->raw);
    size_t j = ws(i + dest->length);
    if (j < s_.size() && s_[j] != ')' && j > i + dest->length) {
      auto t = link_title(s_.substr(j));
      if (!t) return false;
      *title = unescape(t->raw);
      j = ws(j + t->length);
    }
    if (j >= s_.size() || s_[j] != ')') return false;
    *end = j + 1;
    return true;
  }

  // ---- literal autolinks
  bool literal_boundary(size_t at) const {
    if (at == 0) return true;
    char p = s_[at - 1];
    return is_ascii_whitespace(p) || p == '*' || p == '_' || p == '~' || p == '(';
  }

  // Whether the character at i may stand in a host name: a letter, digit or any other character
  // that is neither white space nor punctuation; its length in *len.
  bool host_char(size_t i, size_t* len) const {
    *len = 1;
    unsigned char c = uint8_t(s_[i]);
    if (c < 0x80) return is_ascii_alnum(char(c));
    char32_t cp = decode_at(s_, i, len);
    return !is_unicode_whitespace(cp) && !is_unicode_punctuation(cp);
  }

  // The end of a literal link's domain that starts at `at` (its first character already checked),
  // or npos when it is no valid domain. The domain runs over host characters, "-", "_" and ".",
  // short of the content's last byte; neither of its last two parts may hold "_", and a domain
  // after "www." needs a dot.
  size_t domain_end(size_t at, bool need_dot) const {
    size_t size = s_.size() - at;
    size_t i = 1, dots = 0, underscores_prev = 0, underscores_last = 0;
    while (i + 1 < size) {
      char c = s_[at + i];
      size_t len = 1;
      if (c == '_') {
        ++underscores_last;
      } else if (c == '.') {
        underscores_prev = underscores_last;
        underscores_last = 0;
        ++dots;
      } else if (c != '-' && !host_char(at + i, &len)) {
        break;
      }
      i += len;
    }
    if (underscores_prev > 0 || underscores_last > 0 || (need_dot && dots == 0)) return npos;
    return at + std::min(i, size);
  }

  // The end of a literal link from its domain's end: the rest up to white space or "<", then
  // trailing punctuation, unbalanced ")" and entity-like tails trimmed, no further back than
  // `floor`.
  size_t link_tail(size_t domain_end_at, size_t floor) const {
    size_t e = domain_end_at;
    while (e < s_.size() && !is_ascii_whitespace(s_[e]) && s_[e] != '<') ++e;
    for (;;) {
      if (e <= floor) return floor;
      char c = s_[e - 1];
      if (std::string_view("?!.,:*_~'\"").find(c) != npos) {
        --e;
      } else if (c == ')') {
        size_t open = 0, close = 0;
        for (size_t k = floor; k < e; ++k) {
          if (s_[k] == '(') ++open;
          else if (s_[k] == ')') ++close;
        }
        if (close > open) --e;
        else break;
      } else if (c == ';') {
        size_t k = e - 1;
        while (k > floor && is_ascii_alnum(s_[k - 1])) --k;
        if (k > floor && s_[k - 1] == '&' && k < e - 1) e = k - 1;
        else break;
      } else {
        break;
      }
    }
    return e;
  }

  size_t make_literal(size_t start, size_t end, std::string url) {
    flush_text(start);
    int l = add(NodeKind::Link, start, end);
    INode& n = nodes_[size_t(l)];
    n.literal_autolink = true;
    n.fields = new_fields();
    n.fields->url = std::move(url);
    add_text_child(l, start, end, std::string(s_.substr(start, end - start)));
    return end;
  }

  size_t www_literal(size_t i) {
    if (!c_.gfm_autolink_literal || s_.substr(i, 4) != "www." || !literal_boundary(i)) return i;
    if (i < text_start_ || i < no_literal_before_) return i;
    size_t d = domain_end(i, true);
    if (d == npos) return i;
    size_t e = link_tail(d, i + 3);
    if (literal_closes_bracket(i, e)) return i;
    return make_literal(i, e, "http://" + std::string(s_.substr(i, e - i)));
  }

  size_t url_literal(size_t i) {
    if (s_.substr(i, 3) != "://") return i;
    size_t scheme_start = npos;
    for (std::string_view scheme : {"https", "http", "ftp"}) {
      if (i >= scheme.size() + text_start_ && s_.substr(i - scheme.size(), scheme.size()) == scheme) {
        scheme_start = i - scheme.size();
        break;
      }
    }
    if (scheme_start == npos) return i;
    if (scheme_start > 0 && is_ascii_alpha(s_[scheme_start - 1])) return i;
    size_t first = 0;
    if (i + 3 >= s_.size() || !host_char(i + 3, &first)) return i;
    size_t d = domain_end(i + 3, false);
    if (d == npos) return i;
    size_t e = link_tail(d, i + 4);
    if (literal_closes_bracket(scheme_start, e)) return i;
    return make_literal(scheme_start, e, std::string(s_.substr(scheme_start, e - scheme_start)));
  }

  static bool email_local(char c) { return is_ascii_alnum(c) || c == '.' || c == '+' || c == '-' || c == '_'; }

  // Where an address's local part that ends at `at` begins, no further back than `limit`: local
  // characters, and "mailto:" or "xmpp:" where no letter or digit comes before it. protocol
  // tells which of the two it met first (0 none, 1 mailto, 2 xmpp).
  size_t local_part_start(size_t at, size_t limit, int* protocol) const {
    size_t b = at;
    while (b > limit) {
      char c = s_[b - 1];
      if (email_local(c)) {
        --b;
        continue;
      }
      if (c != ':') break;
      size_t len = 0;
      int kind = 0;
      if (b - 1 >= limit + 6 && s_.compare(b - 7, 6, "mailto") == 0) len = 6, kind = 1;
      else if (b - 1 >= limit + 4 && s_.compare(b - 5, 4, "xmpp") == 0) len = 4, kind = 2;
      if (kind == 0) break;
      size_t word = b - 1 - len;
      if (word > 0 && is_ascii_alnum(s_[word - 1])) break;
      if (*protocol == 0) *protocol = kind;
      b = word;
    }
    return b;
  }

  size_t email_literal(size_t i) {
    int protocol = 0;
    size_t b = local_part_start(i, text_start_, &protocol);
    // The local part may begin in text already cut into nodes (an "_" that is no delimiter ends
    // a text run): it takes in those nodes as long as they are the plain bytes of the source.
    int reach = -1;  // the earliest node the local part reaches into
    int before = b == text_start_ ? nodes_[0].last : -1;  // the node before the local part
    if (b == text_start_) {
      for (int n = nodes_[0].last; n > 0; n = nodes_[size_t(n)].prev) {
        const INode& x = nodes_[size_t(n)];
        before = n;
        if (x.kind != NodeKind::Text || x.delimiter || x.end != b || x.end - x.start != x.value.size() ||
            s_.compare(x.start, x.value.size(), x.value) != 0)
          break;
        size_t k = local_part_start(b, x.start, &protocol);
        if (k == b) break;
        b = k;
        reach = n;
        before = x.prev;
        if (k > x.start) {
          before = -1;
          break;
        }
      }
    }
    // A "_" run just before may stay text and then belongs to the local part.
    size_t far = npos;
    if (before > 0) {
      const INode& x = nodes_[size_t(before)];
      if (x.delimiter && x.end == b && s_[x.start] == '_') {
        int ignored = 0;
        far = local_part_start(b, 0, &ignored);
      }
    }
    if (b == i && protocol == 0 && far == npos) return i;
    size_t d = i + 1;
    size_t dots = 0;
    while (d < s_.size()) {
      char c = s_[d];
      if (is_ascii_alnum(c)) {
      } else if (c == '@') {
        break;
      } else if (c == '.' && d + 1 < s_.size() && is_ascii_alnum(s_[d + 1])) {
        ++dots;
      } else if (c != '-' && c != '_') {
        break;
      }
      ++d;
    }
    size_t domain_end = d;
    if (protocol == 2 && d < s_.size() && s_[d] == '/') {
      // An xmpp address may name a resource.
      ++d;
      while (d < s_.size()) {
        char c = s_[d];
        if (is_ascii_alnum(c) || c == '-' || c == '_' || c == '/' ||
            (c == '.' && d + 1 < s_.size() && is_ascii_alnum(s_[d + 1])))
          ++d;
        else
          break;
      }
    }
    // An address ends in a letter: a digit, "-", "_" or "/" at its end make it no address.
    auto valid_up_to = [&](size_t end, size_t dots_before) {
      return end > i + 1 && dots_before > 0 && is_ascii_alpha(s_[end - 1]);
    };
    bool end_ok = valid_up_to(d, dots) && !(d < s_.size() && s_[d] == '@');
    size_t cut = closing_underscore(i + 1, domain_end);
    if (cut != npos || far != npos) {
      size_t dots_before = 0;
      for (size_t k = i + 1; k < cut && k < domain_end; ++k) dots_before += s_[k] == '.';
      bool cut_ok = cut != npos && valid_up_to(cut, dots_before);
      if (!cut_ok && !end_ok) return i;
      held_emails_.push_back({b, cut, -1, d, cut_ok, end_ok, far, i, protocol != 0});
      if (end_ok) no_literal_before_ = d;
      return i;
    }
    if (!end_ok) return i;
    if (reach >= 0) {
      // Give the bytes of the local part from the nodes that held them to the link.
      for (int n = reach; n >= 0;) {
        INode& x = nodes_[size_t(n)];
        int next = x.next;
        if (x.start >= b) {
          unlink(n);
        } else {
          x.value.resize(b - x.start);
          x.end = b;
        }
        n = next;
      }
    }
    std::string text(s_.substr(b, d - b));
    return make_literal(b, d, protocol != 0 ? text : "mailto:" + text);
  }

  // The first "_" run in an email's domain [from, to) that can close emphasis opened by a "_"
  // before it, or npos.
  size_t closing_underscore(size_t from, size_t to) const {
    if (!c_.attention || to <= from || std::string_view(s_.data() + from, to - from).find('_') == npos) return npos;
    if (underscore_openers_ == 0) return npos;
    for (size_t k = from; k < to; ++k) {
      if (s_[k] != '_') continue;
      size_t j = k;
      while (j < to && s_[j] == '_') ++j;
      if (flanking(k, j).second) return k;
      k = j;
    }
    return npos;
  }

  // Links the held emails now that emphasis is matched: up to the "_" run when it closed
  // something, else over the whole domain. The text nodes are listed once; the addresses go from
  // the last, so that the nodes each one cuts or takes lie past those the ones before it read.
  void link_held_emails() {
    if (held_emails_.empty()) return;
    std::vector<int> texts;  // text outside links and images, in source order
    std::vector<int> stack{0};
    while (!stack.empty()) {
      int n = stack.back();
      stack.pop_back();
      const INode& x = nodes_[size_t(n)];
      if (n != 0 && x.kind == NodeKind::Text) {
        texts.push_back(n);
        continue;
      }
      if (n != 0 && x.kind != NodeKind::Emphasis && x.kind != NodeKind::Strong && x.kind != NodeKind::Delete) continue;
      for (int c = x.last; c >= 0; c = nodes_[size_t(c)].prev) stack.push_back(c);
    }
    size_t linked_from = npos;
    for (auto h = held_emails_.rbegin(); h != held_emails_.rend(); ++h) {
      bool closed = h->cut_node >= 0 && nodes_[size_t(h->cut_node)].start > h->cut;
      size_t e = closed ? h->cut : h->end;
      if (!(closed ? h->cut_ok : h->end_ok) || e > linked_from) continue;
      size_t b = h->far == npos ? h->start : plain_run_start(texts, h->at, h->far, h->start);
      if (b >= h->at && !h->protocol) continue;  // the "_" before went to emphasis: no local part
      if (link_text_range(texts, b, e, h->protocol)) linked_from = b;
    }
  }

  // How far back from `at` sibling text nodes holding the source bytes run without a break, no
  // further than `far` and at least as far as `near`.
  size_t plain_run_start(const std::vector<int>& texts, size_t at, size_t far, size_t near) const {
    auto it = std::upper_bound(texts.begin(), texts.end(), at - 1, [&](size_t p, int n) { return p < nodes_[size_t(n)].start; });
    if (it == texts.begin()) return near;
    --it;
    const INode* x = &nodes_[size_t(*it)];
    if (x->end < at) return near;
    size_t start = x->start;
    while (start > far && it != texts.begin()) {
      const INode& prev = nodes_[size_t(*(it - 1))];
      if (prev.end != start || prev.parent != x->parent || prev.end - prev.start != prev.value.size() ||
          s_.compare(prev.start, prev.value.size(), prev.value) != 0)
        break;
      --it;
      start = prev.start;
    }
    return std::min(near, std::max(start, far));
  }

  // Turns the plain text over [b, e) into an email literal when sibling text nodes that hold
  // the source bytes cover it.
  bool link_text_range(const std::vector<int>& texts, size_t b, size_t e, bool protocol) {
    auto it = std::upper_bound(texts.begin(), texts.end(), b, [&](size_t at, int n) { return at < nodes_[size_t(n)].start; });
    if (it == texts.begin()) return false;
    --it;
    while (it != texts.end() && nodes_[size_t(*it)].end <= b && nodes_[size_t(*it)].start < e) ++it;
    if (it == texts.end() || nodes_[size_t(*it)].start > b) return false;
    const int parent = nodes_[size_t(*it)].parent;
    auto from = it;
    size_t at = nodes_[size_t(*it)].start;
    for (; it != texts.end() && at < e; ++it) {
      const INode& x = nodes_[size_t(*it)];
      if (x.parent != parent || x.start != at || x.end - x.start != x.value.size() ||
          s_.compare(x.start, x.value.size(), x.value) != 0)
        return false;
      at = x.end;
    }
    if (at < e) return false;
    int first = *from, last = *(it - 1);
    if (nodes_[size_t(first)].start < b) {
      int rest = split_text(first, b);
      if (last == first) last = rest;
      first = rest;
    }
    if (nodes_[size_t(last)].end > e) split_text(last, e);
    INode link;
    link.kind = NodeKind::Link;
    link.start = b;
    link.end = e;
    link.literal_autolink = true;
    link.fields = new_fields();
    link.fields->url = (protocol ? "" : "mailto:") + std::string(s_.substr(b, e - b));
    nodes_.push_back(std::move(link));
    int l = int(nodes_.size() - 1);
    insert_after(nodes_[size_t(first)].prev, parent, l);
    for (int n = first, stop = nodes_[size_t(last)].next; n != stop;) {
      int nx = nodes_[size_t(n)].next;
      unlink(n);
      n = nx;
    }
    add_text_child(l, b, e, std::string(s_.substr(b, e - b)));
    return true;
  }

  // Cuts the text node n at `at`; returns the new node holding the bytes from `at` on.
  int split_text(int n, size_t at) {
    INode tail;
    tail.kind = NodeKind::Text;
    tail.start = at;
    tail.end = nodes_[size_t(n)].end;
    tail.value = nodes_[size_t(n)].value.substr(at - nodes_[size_t(n)].start);
    nodes_.push_back(std::move(tail));
    int t = int(nodes_.size() - 1);
    INode& x = nodes_[size_t(n)];
    x.value.resize(at - x.start);
    x.end = at;
    insert_after(n, x.parent, t);
    return t;
  }

  // Puts node id into parent after the child `prev` (-1: first).
  void insert_after(int prev, int parent, int id) {
    INode& p = nodes_[size_t(parent)];
    int next = prev >= 0 ? nodes_[size_t(prev)].next : p.first;
    INode& n = nodes_[size_t(id)];
    n.parent = parent;
    n.prev = prev;
    n.next = next;
    if (prev >= 0) nodes_[size_t(prev)].next = id;
    else p.first = id;
    if (next >= 0) nodes_[size_t(next)].prev = id;
    else p.last = id;
  }

  // ---- into the tree
  // How many nodes the siblings from `first` on become: runs of text merge into one node and
  // empty texts go, so that children arrays are made to measure.
  size_t emitted_count(int first) const {
    size_t count = 0;
    bool last_text = false;
    for (int k = first; k >= 0; k = nodes_[size_t(k)].next) {
      const INode& x = nodes_[size_t(k)];
      if (x.kind != NodeKind::Text) {
        ++count;
        last_text = false;
      } else if (!(x.value.empty() && x.start == x.end) && !last_text && !x.value.empty()) {
        ++count;
        last_text = true;
      }
    }
    return count;
  }

  void convert(Node& parent) {
    struct Frame {
      int inode;
      Node* node;
      int next;
    };
    std::vector<Frame> stack{{0, &parent, nodes_[0].first}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < 0) {
        stack.pop_back();
        continue;
      }
      int id = f.next;
      f.next = nodes_[size_t(id)].next;
      INode& x = nodes_[size_t(id)];
      Node& p = *f.node;
      if (p.children.capacity() == 0) p.children.reserve(emitted_count(id));
      if (x.kind == NodeKind::Text) {
        if (x.value.empty() && x.start == x.end) continue;
        size_t start = map_.start_of(x.start);
        size_t end = std::max(start, map_.end_of(x.end));
        if (!p.children.empty() && p.children.back().kind == NodeKind::Text) {
          Node& prev = p.children.back();
          replace_nul(x.value);
          prev.value += x.value;
          prev.position->end = ctx_.positions.point(end);
          continue;
        }
        if (x.value.empty()) continue;
        Node& n = p.children.emplace_back(NodeKind::Text);
        n.value = std::move(x.value);
        replace_nul(n.value);
        n.position = ctx_.positions.span(start, end);
        continue;
      }
      Node& n = p.children.emplace_back(x.kind);
      n.value = std::move(x.value);
      replace_nul(n.value);
      if (x.fields) {
        replace_nul(*x.fields);
        set_fields(n, std::move(*x.fields));
        recycle(x.fields);
      }
      size_t start = map_.start_of(x.start);
      n.position = ctx_.positions.span(start, std::max(start, map_.end_of(x.end)));
      if (x.first >= 0) stack.push_back({id, &n, x.first});
    }
  }
};

}  // namespace

void parse_inlines(const InlineContext& ctx, const ContentView& content, Node& parent) {
  if (content.text.empty()) return;
  // One parse runs on one thread; the scratch holds nothing between containers but capacity.
  // Content without a byte that starts syntax is one text, as most table cells are: it skips
  // the parser's lists.
  const std::array<bool, 256> special = special_bytes(ctx.options.constructs);
  if (parent.children.empty() &&
      std::none_of(content.text.begin(), content.text.end(), [&](char ch) { return special[uint8_t(ch)]; })) {
    parent.children.reserve(1);
    Node& n = parent.children.emplace_back(NodeKind::Text);
    n.value = std::string(content.text);
    replace_nul(n.value);
    size_t start = content.map.start_of(0);
    n.position = ctx.positions.span(start, std::max(start, content.map.end_of(content.text.size())));
    return;
  }
  thread_local InlineScratch scratch;
  InlineParser(ctx, content, scratch).run(parent);
}

}  // namespace orv_markdown::detail
