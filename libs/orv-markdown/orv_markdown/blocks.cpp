// The block structure: containers matched line by line, leaf blocks gathered, then converted to
// nodes with their inline content parsed once every definition is known.
#include <orv_markdown/internal.hpp>
#include <orv_markdown/scan.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>

namespace orv_markdown::detail {
namespace {

using namespace scan;

enum class BK : uint8_t {
  Document, Quote, List, Item, Footnote, Paragraph, Heading, Thematic, CodeFenced, CodeIndented,
  Html, Math, Table, Row, Cell, Definition, FrontMatter,
};

struct Block {
  BK kind = BK::Document;
  int parent = -1;
  std::vector<int> children;
  bool open = true;
  bool last_line_blank = false;
  int8_t ends_blank = -1;  // remembered answer of ends_with_blank, -1 when not asked yet
  size_t start = 0;
  size_t end = 0;
  // lists and items
  bool ordered = false;
  char marker = 0;  // bullet character or ordered delimiter
  uint32_t number = 1;
  int marker_offset = 0;
  int padding = 0;
  size_t start_line = 0;
  bool spread = false;
  std::optional<bool> checked;
  // fenced code and math
  char fence_char = 0;
  int fence_len = 0;
  int fence_indent = 0;
  std::string info;
  int html_type = 0;
  int depth = 0;
  Content content;
  std::vector<size_t> line_starts;  // paragraph: buffer offsets where lines begin
  // Footnotes, definitions and tables: the node's fields, made here and handed to the node.
  std::unique_ptr<FieldValues> fields;
  bool dropped = false;  // a paragraph that held definitions only
  NodeKind node_kind = NodeKind::Yaml;  // front matter

  FieldValues& edit_fields() {
    if (!fields) fields = std::make_unique<FieldValues>();
    return *fields;
  }
};

bool accepts_lines(BK k) { return k == BK::CodeFenced || k == BK::CodeIndented || k == BK::Html || k == BK::Math; }

constexpr std::array<std::string_view, 63> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul", "source"};

bool iequals_prefix(std::string_view s, std::string_view lower_word) {
  if (s.size() < lower_word.size()) return false;
  for (size_t i = 0; i < lower_word.size(); ++i)
    if (ascii_lower(s[i]) != lower_word[i]) return false;
  return true;
}

bool contains_ci(std::string_view s, std::string_view lower_word) {
  for (size_t i = 0; i + lower_word.size() <= s.size(); ++i)
    if (iequals_prefix(s.substr(i), lower_word)) return true;
  return false;
}

// Blocks in chunks of fixed size: references stay valid while blocks are added, and a chunk holds
// many blocks (a deque of blocks this large would allocate one per block).
class BlockStore {
 public:
  size_t size() const { return size_; }
  // The first chunk is small, for the many short texts parsed: a block's place is found past it.
  Block& operator[](size_t i) {
    return i < kFirst ? chunks_[0][i] : chunks_[(i - kFirst) / kChunk + 1][(i - kFirst) % kChunk];
  }
  const Block& operator[](size_t i) const {
    return i < kFirst ? chunks_[0][i] : chunks_[(i - kFirst) / kChunk + 1][(i - kFirst) % kChunk];
  }
  // A new block's id: a freed slot where there is one.
  int add(Block&& b) {
    if (!free_.empty()) {
      int id = free_.back();
      free_.pop_back();
      (*this)[size_t(id)] = std::move(b);
      return id;
    }
    if (size_ == 0) chunks_.emplace_back().reserve(kFirst);
    else if (size_ >= kFirst && (size_ - kFirst) % kChunk == 0) chunks_.emplace_back().reserve(kChunk);
    chunks_.back().push_back(std::move(b));
    return int(size_++);
  }
  // The block was made into a node: its slot serves again.
  void free(int id) {
    (*this)[size_t(id)] = Block{};
    free_.push_back(id);
  }

 private:
  static constexpr size_t kFirst = 16;
  static constexpr size_t kChunk = 256;
  std::vector<std::vector<Block>> chunks_;  // each reserved once, so blocks never move
  size_t size_ = 0;
  std::vector<int> free_;
};

// The inline content of leaf blocks already made into nodes, kept in large shared buffers until
// every definition is known; freed buffer by buffer as the inlines are parsed.
class InlineQueue {
 public:
  void push(Node* node, const Content& c) {
    size_t need_text = c.text.size(), need_pieces = c.map.pieces.size();
    if (chunks_.empty() || chunks_.back().text.size() + need_text > chunks_.back().text.capacity() ||
        chunks_.back().pieces.size() + need_pieces > chunks_.back().pieces.capacity()) {
      // Buffers grow from small to large, so that short texts take little.
      text_room_ = std::min(kText, text_room_ * 2);
      pieces_room_ = std::min(kPieces, pieces_room_ * 2);
      Chunk& fresh = chunks_.emplace_back();
      fresh.text.reserve(std::max(text_room_, need_text));
      fresh.pieces.reserve(std::max(pieces_room_, need_pieces));
      ++last_chunk_;
    }
    Chunk& ch = chunks_.back();
    items_.push_back({node, last_chunk_, uint32_t(ch.text.size()), uint32_t(need_text), uint32_t(ch.pieces.size()),
                      uint32_t(need_pieces)});
    ch.text += c.text;
    ch.pieces.insert(ch.pieces.end(), c.map.pieces.begin(), c.map.pieces.end());
  }

  template <typename F>
  void drain(F&& parse) {
    size_t front_chunk = 0;
    while (!items_.empty()) {
      Item it = items_.front();
      items_.pop_front();
      while (front_chunk < it.chunk) {
        chunks_.pop_front();
        ++front_chunk;
      }
      const Chunk& ch = chunks_.front();
      ContentView view{std::string_view(ch.text).substr(it.text_at, it.text_len),
                       MapView{ch.pieces.data() + it.pieces_at, it.pieces_len}};
      parse(*it.node, view);
    }
    chunks_.clear();
  }

 private:
  static constexpr size_t kText = size_t(1) << 20;
  static constexpr size_t kPieces = size_t(1) << 16;
  struct Chunk {
    std::string text;
    std::vector<Piece> pieces;
  };
  struct Item {
    Node* node;
    size_t chunk;
    uint32_t text_at, text_len, pieces_at, pieces_len;
  };
  std::deque<Chunk> chunks_;
  std::deque<Item> items_;
  size_t last_chunk_ = size_t(-1);
  size_t text_room_ = 2048;
  size_t pieces_room_ = 32;
};

class BlockParser {
 public:
  BlockParser(std::string_view text, const ParseOptions& options)
      : text_(text), opt_(options), c_(options.constructs), positions_(text) {
    blocks_.add(Block{});
  }

  void run(Node& root) {
    root_ = &root;
    // Every block of the document starts on a line of its own that is not blank: the document's
    // array is made that large once (untouched room costs no memory), so its nodes never move
    // while the inline queue points at them.
    root.children.reserve(non_blank_lines());
    size_t pos = front_matter();
    while (pos < text_.size()) {
      size_t le = pos;
      while (le < text_.size() && text_[le] != '\n' && text_[le] != '\r') ++le;
      size_t eol = le;
      if (eol < text_.size()) eol += (text_[eol] == '\r' && eol + 1 < text_.size() && text_[eol + 1] == '\n') ? 2 : 1;
      process_line(pos, le, eol);
      ++line_number_;
      pos = eol;
      convert_closed_top();
    }
    // After a final line break the text holds one more, empty line; a fence still open takes it in
    // when every container around it would continue over an empty line.
    if (!text_.empty() && is_eol(text_.back())) {
      for (int b = last_open_child(0); b > 0; b = last_open_child(b)) {
        Block& blk = B(b);
        if (blk.kind == BK::CodeFenced || blk.kind == BK::Math) {
          blk.end = text_.size();
          break;
        }
        bool continues = blk.kind == BK::List || blk.kind == BK::Footnote ||
                         (blk.kind == BK::Item && !blk.children.empty());
        if (!continues) break;
      }
    }
    close_down_to(0);
    convert_closed_top();
    finish(root);
  }

 private:
  std::string_view text_;
  const ParseOptions& opt_;
  const Constructs& c_;
  Positions positions_;
  DocumentFacts facts_;
  BlockStore blocks_;
  Node* root_ = nullptr;
  InlineQueue inlines_;
  int tip_ = 0;
  size_t line_number_ = 0;
  // line state
  size_t line_begin_ = 0, line_end_ = 0, eol_end_ = 0;
  size_t offset_ = 0;
  int column_ = 0;
  bool partial_tab_ = false;
  size_t first_nonspace_ = 0;
  int first_nonspace_column_ = 0;
  int indent_ = 0;
  bool blank_ = false;
  size_t nonspace_line_ = 0;  // line_begin_ + 1 of the line first_nonspace_ describes, 0 for none
  size_t nonspace_from_ = 0;  // where that search began
  size_t clean_line_ = 0;  // line_begin_ + 1 of the line clean_from_ describes, 0 for none
  std::array<size_t, 3> clean_from_{};

  char peek(size_t at) const { return at < line_end_ ? text_[at] : '\n'; }

  void find_first_nonspace() {
    // The first non-blank byte and its column do not depend on where in the run of blanks before
    // it the search starts: found once per run, so that deep indentation costs no more than
    // the line is long.
    if (nonspace_line_ == line_begin_ + 1 && nonspace_from_ <= offset_ && offset_ <= first_nonspace_) {
      indent_ = first_nonspace_column_ - column_;
      return;
    }
    nonspace_line_ = line_begin_ + 1;
    nonspace_from_ = offset_;
    size_t i = offset_;
    int col = column_;
    int to_tab = 4 - (column_ % 4);
    while (i < line_end_) {
      if (text_[i] == ' ') {
        ++i;
        ++col;
        if (--to_tab == 0) to_tab = 4;
      } else if (text_[i] == '\t') {
        ++i;
        col += to_tab;
        to_tab = 4;
      } else {
        break;
      }
    }
    first_nonspace_ = i;
    first_nonspace_column_ = col;
    indent_ = col - column_;
    blank_ = i >= line_end_;
  }

  void advance(size_t count, bool columns) {
    while (count > 0 && offset_ < line_end_) {
      if (text_[offset_] == '\t') {
        int to_tab = 4 - (column_ % 4);
        if (columns) {
          partial_tab_ = size_t(to_tab) > count;
          size_t step = std::min(count, size_t(to_tab));
          column_ += int(step);
          offset_ += partial_tab_ ? 0 : 1;
          count -= step;
        } else {
          partial_tab_ = false;
          column_ += to_tab;
          ++offset_;
          --count;
        }
      } else {
        partial_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  void advance_to_first_nonspace() { advance(size_t(first_nonspace_ - offset_), false); }

  int last_open_child(int b) const {
    const Block& blk = blocks_[size_t(b)];
    if (blk.children.empty()) return -1;
    int last = blk.children.back();
    return blocks_[size_t(last)].open ? last : -1;
  }

  Block& B(int i) { return blocks_[size_t(i)]; }

  int add_block(BK kind, int parent, size_t start) {
    while (!can_contain(B(parent).kind, kind)) {
      int p = B(parent).parent;
      close(parent);
      parent = p;
    }
    Block b;
    b.kind = kind;
    b.parent = parent;
    b.start = start;
    b.end = start;
    b.start_line = line_number_;
    int id = blocks_.add(std::move(b));
    B(parent).children.push_back(id);
    tip_ = id;
    return id;
  }

  static bool can_contain(BK parent, BK child) {
    switch (parent) {
      case BK::Document:
      case BK::Quote:
      case BK::Item:
      case BK::Footnote:
        return child != BK::Item && child != BK::Row && child != BK::Cell;
      case BK::List:
        return child == BK::Item;
      case BK::Table:
        return child == BK::Row;
      case BK::Row:
        return child == BK::Cell;
      default:
        return false;
    }
  }

  // Closes every open block below b, then b.
  void close_down_to(int keep) {
    while (tip_ != keep) {
      int p = B(tip_).parent;
      close(tip_);
      tip_ = p;
    }
  }

  // ---- front matter
  size_t front_matter() {
    if (!c_.frontmatter || text_.size() < 3) return 0;
    char f = text_[0];
    if ((f != '-' && f != '+') || text_.substr(0, 3) != std::string_view(f == '-' ? "---" : "+++")) return 0;
    auto fence_line_end = [&](size_t at) -> size_t {  // the line's end if it is a fence, else npos
      if (text_.substr(at, 3) != text_.substr(0, 3)) return std::string_view::npos;
      size_t i = at + 3;
      while (i < text_.size() && is_space_or_tab(text_[i])) ++i;
      if (i < text_.size() && !is_eol(text_[i])) return std::string_view::npos;
      return i;
    };
    auto next_line = [&](size_t i) {
      if (i < text_.size() && text_[i] == '\r') {
        ++i;
        if (i < text_.size() && text_[i] == '\n') ++i;
      } else if (i < text_.size() && text_[i] == '\n') {
        ++i;
      }
      return i;
    };
    size_t open_end = fence_line_end(0);
    if (open_end == std::string_view::npos || open_end >= text_.size()) return 0;
    size_t content_start = next_line(open_end);
    size_t line = content_start;
    while (line < text_.size()) {
      size_t e = fence_line_end(line);
      size_t le = line;
      while (le < text_.size() && !is_eol(text_[le])) ++le;
      if (e != std::string_view::npos) {
        size_t value_end = line;
        if (value_end > content_start) {
          --value_end;
          if (text_[value_end] == '\n' && value_end > content_start && text_[value_end - 1] == '\r') --value_end;
        }
        Block b;
        b.kind = BK::FrontMatter;
        b.parent = 0;
        b.open = false;
        b.start = 0;
        b.end = e;
        b.node_kind = f == '-' ? NodeKind::Yaml : NodeKind::Toml;
        b.info = std::string(text_.substr(content_start, value_end - content_start));
        int id = blocks_.add(std::move(b));
        B(0).children.push_back(id);
        // The rest of the closing fence's line is part of the front matter.
        return next_line(e);
      }
      line = next_line(le);
    }
    return 0;
  }

  // ---- lines
  void process_line(size_t begin, size_t end, size_t eol) {
    line_begin_ = begin;
    line_end_ = end;
    eol_end_ = eol;
    offset_ = begin;
    column_ = 0;
    partial_tab_ = false;

    int container = 0;
    bool all_matched = true;
    for (;;) {
      int next = last_open_child(container);
      if (next < 0) break;
      find_first_nonspace();
      Block& b = B(next);
      bool ok = false;
      switch (b.kind) {
        case BK::Quote:
          if (!blank_ && indent_ <= 3 && peek(first_nonspace_) == '>') {
            advance_to_first_nonspace();
            advance(1, true);
            if (is_space_or_tab(peek(offset_))) advance(1, true);
            b.end = offset_;
            ok = true;
          }
          break;
        case BK::Item:
          if (indent_ >= b.marker_offset + b.padding) {
            advance(size_t(b.marker_offset + b.padding), true);
            ok = true;
          } else if (blank_ && !b.children.empty()) {
            advance_to_first_nonspace();
            ok = true;
          }
          break;
        case BK::Footnote:
        case BK::CodeIndented:
          if (indent_ >= 4) {
            advance(4, true);
            ok = true;
          } else if (blank_) {
            advance_to_first_nonspace();
            ok = true;
          }
          break;
        case BK::CodeFenced:
        case BK::Math: {
          if (!blank_ && indent_ <= 3 && peek(first_nonspace_) == b.fence_char) {
            size_t i = first_nonspace_;
            while (i < line_end_ && text_[i] == b.fence_char) ++i;
            size_t run = i - first_nonspace_;
            size_t j = i;
            while (j < line_end_ && is_space_or_tab(text_[j])) ++j;
            if (int(run) >= b.fence_len && j == line_end_) {
              b.end = line_end_;
              close(next);
              tip_ = b.parent;
              return;
            }
          }
          // The fence's indentation is taken off by columns: a tab counts for the columns it spans.
          int skip = b.fence_indent;
          while (skip > 0 && is_space_or_tab(peek(offset_))) {
            advance(1, true);
            --skip;
          }
          ok = true;
          break;
        }
        case BK::Html:
          ok = !(blank_ && (b.html_type == 6 || b.html_type == 7));
          break;
        case BK::Paragraph:
          ok = !blank_;
          break;
        case BK::Table:
          ok = !blank_;
          break;
        case BK::List:
          ok = true;
          break;
        default:
          break;
      }
      if (!ok) {
        all_matched = false;
        break;
      }
      container = next;
    }

    int last_matched = container;
    bool closed_unmatched = false;
    auto close_unmatched = [&] {
      if (!closed_unmatched) {
        close_down_to(last_matched);
        closed_unmatched = true;
      }
    };
    bool tip_is_paragraph = B(tip_).kind == BK::Paragraph && B(tip_).open;
    int paragraph_tip = tip_;
    bool opened = false;

    while (!accepts_lines(B(container).kind)) {
      find_first_nonspace();
      char c = peek(first_nonspace_);
      bool indented = indent_ >= 4;
      // A paragraph that the line may continue lazily (or that this container holds).
      bool in_paragraph = B(container).kind == BK::Paragraph;
      if (!indented && c == '>' && c_.block_quote) {
        close_unmatched();
        size_t s = first_nonspace_;
        advance_to_first_nonspace();
        advance(1, true);
        if (is_space_or_tab(peek(offset_))) advance(1, true);
        container = add_block(BK::Quote, container, s);
        B(container).end = offset_;
        opened = true;
      } else if (!indented && c == '#' && c_.heading_atx && atx_heading(container, close_unmatched)) {
        return finish_line(true);
      } else if (!indented && (c == '`' || c == '~') && c_.code_fenced && open_fence(container, close_unmatched, false)) {
        return finish_line(true);
      } else if (!indented && c == '$' && c_.math_flow && open_fence(container, close_unmatched, true)) {
        return finish_line(true);
      } else if (!indented && c == '<' && c_.html_flow && html_start(in_paragraph || (tip_is_paragraph && !all_matched && false))) {
        int type = html_start(in_paragraph);
        close_unmatched();
        container = add_block(BK::Html, container, first_nonspace_);
        B(container).html_type = type;
        opened = true;
        break;
      } else if (!indented && in_paragraph && c_.heading_setext && (c == '=' || c == '-') && setext(container)) {
        return finish_line(true);
      } else if (!indented && c == '|' && false) {
      } else if (!indented && in_paragraph && c_.gfm_table && table_start(container)) {
        return finish_line(true);
      } else if (!indented && (c == '*' || c == '-' || c == '_') && c_.thematic_break && thematic_break()) {
        close_unmatched();
        int t = add_block(BK::Thematic, container, first_nonspace_);
        B(t).end = line_end_;
        close(t);
        tip_ = container;
        return finish_line(true);
      } else if (!indented && c == '[' && c_.gfm_footnote_definition && footnote_start(container, close_unmatched)) {
        container = tip_;
        opened = true;
      } else if ((!indented || B(container).kind == BK::List) && indent_ < 4 && c_.list_item && list_item(container, in_paragraph, close_unmatched)) {
        container = tip_;
        opened = true;
      } else if (indented && !tip_is_paragraph_lazy(tip_is_paragraph, paragraph_tip) && !blank_ && c_.code_indented) {
        close_unmatched();
        // The indentation belongs to the code block's span.
        size_t code_start = offset_;
        advance(4, true);
        container = add_block(BK::CodeIndented, container, code_start);
        opened = true;
        break;
      } else {
        break;
      }
      if (accepts_lines(B(container).kind)) break;
    }

    // The rest of the line.
    if (!opened && !blank_ && tip_is_paragraph && B(paragraph_tip).open && container == last_matched &&
        B(container).kind != BK::Paragraph) {
      // Lazy continuation of a paragraph.
      add_paragraph_line(paragraph_tip);
      return;
    }
    close_unmatched();
    Block& b = B(container);
    set_blank(container);
    switch (b.kind) {
      case BK::CodeFenced:
      case BK::Math:
        if (!opened) add_raw_line(container);
        return;
      case BK::CodeIndented:
        add_raw_line(container);
        if (!blank_) b.end = line_end_;
        return;
      case BK::Html:
        add_raw_line(container);
        b.end = line_end_;
        if (html_ends(b.html_type)) {
          close(container);
          tip_ = b.parent;
        }
        return;
      case BK::Paragraph:
        if (!blank_) add_paragraph_line(container);
        return;
      case BK::Table:
        if (!blank_) add_row(container, false);
        return;
      default:
        break;
    }
    if (blank_) return;
    find_first_nonspace();
    int p = add_block(BK::Paragraph, container, first_nonspace_);
    add_paragraph_line(p);
  }

  bool tip_is_paragraph_lazy(bool tip_is_paragraph, int paragraph_tip) const {
    return tip_is_paragraph && blocks_[size_t(paragraph_tip)].open;
  }

  void finish_line(bool) { set_blank(tip_); }

  void set_blank(int container) {
    Block& b = B(container);
    bool lb = blank_ && b.kind != BK::Quote && b.kind != BK::Heading && b.kind != BK::Thematic &&
              b.kind != BK::CodeFenced && b.kind != BK::Math &&
              !(b.kind == BK::Item && b.children.empty() && b.start_line == line_number_);
    b.last_line_blank = lb;
    // The blank line also ends the block's last child, as far as list looseness goes.
    if (lb && !b.children.empty()) B(b.children.back()).last_line_blank = true;
    for (int p = B(container).parent; p >= 0; p = B(p).parent) B(p).last_line_blank = false;
  }

  // Block spans take in the spaces and tabs that end their last line.
  size_t past_blanks(size_t at) const {
    while (at < text_.size() && is_space_or_tab(text_[at])) ++at;
    return at;
  }

  size_t trimmed_line_end() const {
    size_t e = line_end_;
    while (e > first_nonspace_ && is_space_or_tab(text_[e - 1])) --e;
    return e;
  }

  void add_raw_line(int b) {
    Block& blk = B(b);
    if (partial_tab_) {
      int to_tab = 4 - (column_ % 4);
      blk.content.append_virtual_spaces(size_t(to_tab), offset_);
      ++offset_;
    }
    blk.content.append(text_.substr(offset_, eol_end_ - offset_), offset_);
    if (blk.kind == BK::CodeFenced || blk.kind == BK::Math) blk.end = line_end_;
  }

  void add_paragraph_line(int p) {
    find_first_nonspace();
    Block& b = B(p);
    b.line_starts.push_back(b.content.text.size());
    b.content.append(text_.substr(first_nonspace_, eol_end_ - first_nonspace_), first_nonspace_);
    b.end = trimmed_line_end();
  }

  // ---- block starts
  template <typename F>
  bool atx_heading(int container, F& close_unmatched) {
    size_t i = first_nonspace_;
    int level = 0;
    while (i < line_end_ && text_[i] == '#' && level < 7) {
      ++i;
      ++level;
    }
    if (level > 6 || (i < line_end_ && !is_space_or_tab(text_[i]))) return false;
    close_unmatched();
    int h = add_block(BK::Heading, container, first_nonspace_);
    Block& b = B(h);
    b.depth = level;
    size_t s = i;
    while (s < line_end_ && is_space_or_tab(text_[s])) ++s;
    size_t e = line_end_;
    while (e > s && is_space_or_tab(text_[e - 1])) --e;
    // The heading runs to the end of its line, trailing white space included.
    b.end = line_end_;
    // An optional closing run of "#" preceded by white space.
    size_t k = e;
    while (k > s && text_[k - 1] == '#') --k;
    if (k < e && (k == s || is_space_or_tab(text_[k - 1]))) {
      e = k;
      while (e > s && is_space_or_tab(text_[e - 1])) --e;
    }
    if (e > s) b.content.append(text_.substr(s, e - s), s);
    close(h);
    tip_ = container;
    return true;
  }

  template <typename F>
  bool open_fence(int container, F& close_unmatched, bool math) {
    char fc = peek(first_nonspace_);
    size_t i = first_nonspace_;
    while (i < line_end_ && text_[i] == fc) ++i;
    size_t run = i - first_nonspace_;
    if (run < (math ? 2u : 3u)) return false;
    std::string_view rest = text_.substr(i, line_end_ - i);
    if ((fc == '`' || math) && rest.find(fc) != std::string_view::npos) return false;
    close_unmatched();
    int f = add_block(math ? BK::Math : BK::CodeFenced, container, first_nonspace_);
    Block& b = B(f);
    b.fence_char = fc;
    b.fence_len = int(run);
    b.fence_indent = indent_;
    size_t s = 0, e = rest.size();
    while (s < e && is_space_or_tab(rest[s])) ++s;
    while (e > s && is_space_or_tab(rest[e - 1])) --e;
    b.info = std::string(rest.substr(s, e - s));
    b.end = i + (e == s ? 0 : e);
    if (e > s) b.end = i + e;
    return true;
  }

  int html_start(bool in_paragraph) const {
    std::string_view s = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
    if (s.size() < 2) return 0;
    auto after_name_ok = [&](size_t at) {
      return at >= s.size() || is_space_or_tab(s[at]) || s[at] == '>' || (s[at] == '/' && at + 1 < s.size() && s[at + 1] == '>');
    };
    for (std::string_view t : {"script", "pre", "style", "textarea"})
      if (iequals_prefix(s.substr(1), t) && (s.size() == t.size() + 1 || is_space_or_tab(s[t.size() + 1]) || s[t.size() + 1] == '>'))
        return 1;
    if (s.substr(0, 4) == "<!--") return 2;
    if (s.substr(0, 2) == "<?") return 3;
    if (s.substr(0, 9) == "<![CDATA[") return 5;
    if (s[1] == '!' && s.size() > 2 && is_ascii_alpha(s[2])) return 4;
    size_t n = s[1] == '/' ? 2 : 1;
    size_t e = n;
    while (e < s.size() && is_ascii_alnum(s[e])) ++e;
    if (e > n) {
      std::string name;
      for (size_t k = n; k < e; ++k) name += ascii_lower(s[k]);
      if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end() && after_name_ok(e)) return 6;
    }
    if (in_paragraph) return 0;
    size_t len = s[1] == '/' ? html_closing_tag(s) : html_open_tag(s);
    if (len == 0) return 0;
    for (size_t k = len; k < s.size(); ++k)
      if (!is_space_or_tab(s[k])) return 0;
    return 7;
  }

  bool html_ends(int type) const {
    std::string_view s = text_.substr(line_begin_, line_end_ - line_begin_);
    switch (type) {
      case 1:
        return contains_ci(s, "</script>") || contains_ci(s, "</pre>") || contains_ci(s, "</style>") ||
               contains_ci(s, "</textarea>");
      case 2:
        return s.find("-->") != std::string_view::npos;
      case 3:
        return s.find("?>") != std::string_view::npos;
      case 4:
        return s.find('>') != std::string_view::npos;
      case 5:
        return s.find("]]>") != std::string_view::npos;
      default:
        return false;
    }
  }

  // For "*", "-" and "_": the offset from which the rest of the line holds only that character,
  // spaces and tabs. Found once a line, so that nested list markers ("- - - ...") do not scan the
  // line again at every level.
  size_t clean_tail_from(char c) {
    int k = c == '*' ? 0 : c == '-' ? 1 : 2;
    if (clean_line_ != line_begin_ + 1) {
      clean_line_ = line_begin_ + 1;
      for (int j = 0; j < 3; ++j) {
        char ch = "*-_"[j];
        size_t e = line_end_;
        while (e > line_begin_ && (text_[e - 1] == ch || is_space_or_tab(text_[e - 1]))) --e;
        clean_from_[j] = e;
      }
    }
    return clean_from_[k];
  }

  bool thematic_break() {
    char c = peek(first_nonspace_);
    if (first_nonspace_ < clean_tail_from(c)) return false;
    int count = 0;
    for (size_t i = first_nonspace_; i < line_end_; ++i) {
      if (text_[i] == c) {
        ++count;
      } else if (!is_space_or_tab(text_[i])) {
        return false;
      }
    }
    return count >= 3;
  }

  bool setext(int container) {
    char c = peek(first_nonspace_);
    size_t i = first_nonspace_;
    while (i < line_end_ && text_[i] == c) ++i;
    size_t j = i;
    while (j < line_end_ && is_space_or_tab(text_[j])) ++j;
    if (j != line_end_) return false;
    extract_definitions(container);
    if (B(container).content.text.empty()) {
      // Only definitions came before: this line begins what is left of the paragraph.
      B(container).start = first_nonspace_;
      return false;
    }
    Block& b = B(container);
    b.kind = BK::Heading;
    b.depth = c == '=' ? 1 : 2;
    b.end = line_end_;
    trim_content_end(b.content);
    close(container);
    tip_ = b.parent;
    return true;
  }

  // GitHub table: the paragraph's last line is the head row, this line the delimiter row.
  bool table_start(int container) {
    // A paragraph left empty by its definitions (a setext underline took them out) has no row.
    if (B(container).line_starts.empty() || B(container).content.text.empty()) return false;
    std::string_view line = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
    std::vector<Align> align;
    {
      std::vector<RowCell> cells = split_row(line);
      if (cells.empty()) return false;
      for (const RowCell& rc : cells) {
        size_t s = rc.start, e = rc.end;
        std::string_view cell = line.substr(s, e - s);
        if (cell.empty()) return false;
        bool left = cell.front() == ':';
        bool right = cell.back() == ':';
        size_t a = left ? 1 : 0, z = cell.size() - (right ? 1 : 0);
        if (a >= z) return false;
        for (size_t k = a; k < z; ++k)
          if (cell[k] != '-') return false;
        align.push_back(left && right ? Align::Center : left ? Align::Left : right ? Align::Right : Align::None);
      }
      if (line.find('|') == std::string_view::npos && cells.size() == 1 && B(container).line_starts.size() >= 1) {
        // Without any pipe the line is a setext underline or a break, not a table.
        return false;
      }
    }
    Block& p = B(container);
    size_t head_at = p.line_starts.back();
    std::string_view head = std::string_view(p.content.text).substr(head_at);
    while (!head.empty() && is_eol(head.back())) head.remove_suffix(1);
    auto head_cells = split_row(head);
    if (head_cells.size() != align.size()) return false;
    // A head row of one lone pipe holds no cell at all.
    if (is_lone_pipe(head)) return false;
    // Earlier lines stay a paragraph of their own.
    Content head_content = slice(p.content, head_at, p.content.text.size());
    int parent = p.parent;
    if (head_at == 0) {
      p.kind = BK::Table;
      p.content = Content{};
      p.line_starts.clear();
      p.children.clear();
      p.start = head_content.map.start_of(0);
    } else {
      p.content = slice(p.content, 0, head_at);
      p.line_starts.pop_back();
      p.end = p.content.map.end_of(p.content.text.size());
      trim_content_end(p.content);
      p.end = past_blanks(p.content.map.end_of(p.content.text.size()));
      close(container);
      tip_ = parent;
      container = add_block(BK::Table, parent, head_content.map.start_of(0));
    }
    Block& t = B(container);
    t.edit_fields().align = std::move(align);
    tip_ = container;
    add_row_from(container, head_content, true);
    B(container).end = line_end_;
    return true;
  }

  // A cell of a row within its line: the content (trimmed) and the whole cell, which runs from
  // its leading pipe to the next pipe; the last cell runs to the end of the line.
  struct RowCell {
    size_t start, end;
    size_t outer_start, outer_end;
  };

  static bool is_lone_pipe(std::string_view line) {
    size_t a = 0, z = line.size();
    while (a < z && is_space_or_tab(line[a])) ++a;
    while (z > a && is_space_or_tab(line[z - 1])) --z;
    return z == a + 1 && line[a] == '|';
  }

  // Cells of a row; escaped pipes do not split.
  static std::vector<RowCell> split_row(std::string_view line) {
    std::vector<RowCell> cells;
    size_t i = 0, n = line.size();
    while (n > 0 && is_space_or_tab(line[n - 1])) --n;
    while (i < n && is_space_or_tab(line[i])) ++i;
    size_t outer = i;
    if (i < n && line[i] == '|') ++i;
    size_t cell_start = i;
    bool trailing_pipe = false;
    for (; i <= n; ++i) {
      if (i == n || line[i] == '|') {
        if (i == n && trailing_pipe) break;
        size_t s = cell_start, e = i;
        while (s < e && is_space_or_tab(line[s])) ++s;
        while (e > s && is_space_or_tab(line[e - 1])) --e;
        cells.push_back({s, e, outer, i});
        outer = i;
        cell_start = i + 1;
        trailing_pipe = i + 1 == n;
        if (i == n) break;
      } else if (line[i] == '\\' && i + 1 < n) {
        ++i;
      }
    }
    if (!cells.empty()) cells.back().outer_end = line.size();
    return cells;
  }

  void add_row(int table, bool head) {
    find_first_nonspace();
    Content c;
    c.append(text_.substr(first_nonspace_, line_end_ - first_nonspace_), first_nonspace_);
    add_row_from(table, c, head);
    B(table).end = line_end_;
  }

  void add_row_from(int table, const Content& line, bool) {
    std::string_view text = line.text;
    while (!text.empty() && is_eol(text.back())) text.remove_suffix(1);
    // A row runs to the end of its line, trailing white space included.
    int row = add_block(BK::Row, table, line.map.start_of(0));
    B(row).end = line.map.end_of(text.size());
    for (const RowCell& rc : split_row(text)) {
      size_t s = rc.start, ce = rc.end;
      int cell = add_block(BK::Cell, row, line.map.start_of(rc.outer_start));
      Block& cb = B(cell);
      cb.end = line.map.end_of(rc.outer_end);
      // "\|" stands for a pipe inside a cell, even in code.
      size_t k = s;
      while (k < ce) {
        size_t bar = text.find("\\|", k);
        if (bar == std::string_view::npos || bar >= ce) bar = ce;
        if (bar > k) {
          Content part = slice(line, k, bar);
          for (const Piece& p : part.map.pieces)
            cb.content.map.add(cb.content.text.size() + p.buf, p.src, p.virtual_bytes);
          cb.content.text += part.text;
        }
        if (bar >= ce) break;
        k = bar + 1;  // keep the pipe, drop the backslash
        if (k >= ce) break;
      }
      cb.open = false;
      tip_ = row;
    }
    B(row).open = false;
    tip_ = table;
  }

  template <typename F>
  bool footnote_start(int container, F& close_unmatched) {
    std::string_view s = text_.substr(first_nonspace_, line_end_ - first_nonspace_);
    if (s.size() < 4 || s[1] != '^') return false;
    size_t len = link_label(s);
    if (len < 4 || len >= s.size() || s[len] != ':') return false;
    std::string_view label = s.substr(2, len - 3);
    for (char ch : label)
      if (is_ascii_whitespace(ch)) return false;
    close_unmatched();
    size_t start = first_nonspace_;
    advance(size_t(first_nonspace_ + len + 1 - offset_), false);
    int f = add_block(BK::Footnote, container, start);
    Block& b = B(f);
    FieldValues& fields = b.edit_fields();
    fields.label = std::string(label);
    fields.identifier = normalize_label(label);
    b.end = offset_;
    facts_.footnotes.insert(fields.identifier);
    find_first_nonspace();
    if (!blank_) advance_to_first_nonspace();
    return true;
  }

  template <typename F>
  bool list_item(int container, bool in_paragraph, F& close_unmatched) {
    size_t i = first_nonspace_;
    char c = peek(i);
    bool ordered = false;
    char marker = 0;
    uint32_t number = 0;
    if (c == '*' || c == '+' || c == '-') {
      marker = c;
      ++i;
    } else if (is_ascii_digit(c)) {
      size_t d = 0;
      while (i < line_end_ && is_ascii_digit(text_[i]) && d < 10) {
        number = number * 10 + uint32_t(text_[i] - '0');
        ++i;
        ++d;
      }
      if (d > 9 || i >= line_end_ || (text_[i] != '.' && text_[i] != ')')) return false;
      marker = text_[i];
      ordered = true;
      ++i;
    } else {
      return false;
    }
    if (i < line_end_ && !is_space_or_tab(text_[i])) return false;
    bool rest_blank = true;
    for (size_t k = i; k < line_end_; ++k)
      if (!is_space_or_tab(text_[k])) {
        rest_blank = false;
        break;
      }
    if (in_paragraph && (rest_blank || (ordered && number != 1))) return false;
    close_unmatched();
    size_t marker_start = first_nonspace_;
    int marker_offset = indent_;
    advance_to_first_nonspace();
    advance(i - first_nonspace_, true);
    size_t marker_width = i - marker_start;
    int save_col = column_;
    size_t save_off = offset_;
    bool save_partial = partial_tab_;
    int spaces = 0;
    while (spaces <= 5 && is_space_or_tab(peek(offset_))) {
      advance(1, true);
      ++spaces;
    }
    int padding;
    if (spaces >= 5 || spaces < 1 || rest_blank) {
      padding = int(marker_width) + 1;
      column_ = save_col;
      offset_ = save_off;
      partial_tab_ = save_partial;
      if (is_space_or_tab(peek(offset_))) advance(1, true);
    } else {
      padding = int(marker_width) + spaces;
    }
    Block& cont = B(container);
    bool same_list = cont.kind == BK::List && cont.ordered == ordered && cont.marker == marker;
    if (!same_list) {
      int l = add_block(BK::List, container, marker_start);
      B(l).ordered = ordered;
      B(l).marker = marker;
      B(l).number = number;
      container = l;
    }
    int item = add_block(BK::Item, container, marker_start);
    Block& it = B(item);
    it.marker_offset = marker_offset;
    it.padding = padding;
    it.end = marker_start + marker_width;
    return true;
  }

  // ---- closing
  static void trim_content_end(Content& c) {
    size_t n = c.text.size();
    while (n > 0 && (is_ascii_whitespace(c.text[n - 1]))) --n;
    c.text.resize(n);
    while (!c.map.pieces.empty() && c.map.pieces.back().buf >= n && c.map.pieces.size() > 1) c.map.pieces.pop_back();
  }

  static Content slice(const Content& c, size_t from, size_t to) {
    Content out;
    out.text = c.text.substr(from, to - from);
    const auto& ps = c.map.pieces;
    auto it = std::upper_bound(ps.begin(), ps.end(), from, [](size_t b, const Piece& p) { return b < p.buf; });
    if (it != ps.begin()) --it;
    for (; it != ps.end() && it->buf < to; ++it) {
      size_t b = std::max(size_t(it->buf), from);
      size_t src = it->virtual_bytes ? it->src : it->src + (b - it->buf);
      out.map.add(b - from, src, it->virtual_bytes);
    }
    if (out.map.pieces.empty()) out.map.add(0, c.map.start_of(from));
    return out;
  }

  void extract_definitions(int p) {
    Block& b = B(p);
    if (!c_.definition) return;
    std::string_view s = b.content.text;
    size_t consumed = 0;
    std::vector<Block> defs;
    while (consumed < s.size() && s[consumed] == '[') {
      size_t end = 0;
      Block d;
      if (!definition_at(s, consumed, &end, d)) break;
      d.end = past_blanks(b.content.map.end_of(end));
      d.kind = BK::Definition;
      d.open = false;
      d.parent = b.parent;
      d.start = b.content.map.start_of(consumed);
      defs.push_back(std::move(d));
      size_t next = end;
      while (next < s.size() && is_space_or_tab(s[next])) ++next;
      if (next < s.size() && s[next] == '\r') ++next;
      if (next < s.size() && s[next] == '\n') ++next;
      consumed = next;
    }
    if (defs.empty()) return;
    Content rest = slice(b.content, consumed, b.content.text.size());
    std::vector<size_t> starts;
    for (size_t ls : b.line_starts)
      if (ls >= consumed) starts.push_back(ls - consumed);
    int parent = b.parent;
    auto& siblings = B(parent).children;
    // The paragraph is nearly always the last child: search from the back.
    auto rpos = std::find(siblings.rbegin(), siblings.rend(), p);
    auto pos = siblings.rend() - rpos - 1;
    std::vector<int> ids;
    for (Block& d : defs) ids.push_back(blocks_.add(std::move(d)));
    auto& sib = B(parent).children;
    sib.insert(sib.begin() + pos, ids.begin(), ids.end());
    Block& again = B(p);
    again.content = std::move(rest);
    again.line_starts = std::move(starts);
    if (!again.content.text.empty()) again.start = again.content.map.start_of(0);
  }

  // A link reference definition at s[at]; fills d's url, title, label and end.
  bool definition_at(std::string_view s, size_t at, size_t* end, Block& d) {
    size_t len = link_label(s.substr(at));
    if (len == 0 || at + len >= s.size() || s[at + len] != ':') return false;
    std::string_view label = s.substr(at + 1, len - 2);
    size_t i = at + len + 1;
    auto skip_ws_one_eol = [&](size_t k) {
      bool eol = false;
      while (k < s.size()) {
        if (is_space_or_tab(s[k])) {
          ++k;
        } else if (is_eol(s[k]) && !eol) {
          eol = true;
          if (s[k] == '\r' && k + 1 < s.size() && s[k + 1] == '\n') ++k;
          ++k;
        } else {
          break;
        }
      }
      return k;
    };
    i = skip_ws_one_eol(i);
    auto dest = link_destination(s.substr(i));
    if (!dest || (dest->length == 2 && s[i] == '<' && false)) return false;
    if (dest->length == 0) return false;
    size_t dest_end = i + dest->length;
    size_t j = skip_ws_one_eol(dest_end);
    std::optional<std::string> title;
    size_t title_end = 0;
    if (j > dest_end && j < s.size()) {
      if (auto t = link_title(s.substr(j))) {
        size_t k = j + t->length;
        while (k < s.size() && is_space_or_tab(s[k])) ++k;
        if (k >= s.size() || is_eol(s[k])) {
          title = unescape(t->raw);
          title_end = j + t->length;
        }
      }
    }
    size_t stop;
    if (title) {
      stop = title_end;
    } else {
      size_t k = dest_end;
      while (k < s.size() && is_space_or_tab(s[k])) ++k;
      if (k < s.size() && !is_eol(s[k])) return false;
      stop = dest_end;
    }
    std::string id = normalize_label(label);
    if (id.empty()) return false;
    FieldValues& fields = d.edit_fields();
    fields.label = std::string(label);
    fields.url = unescape(dest->raw);
    fields.title = std::move(title);
    *end = stop;
    facts_.definitions.insert(id);
    fields.identifier = std::move(id);
    return true;
  }

  void close(int id) {
    Block& b = B(id);
    if (!b.open) return;
    b.open = false;
    switch (b.kind) {
      case BK::Paragraph: {
        extract_definitions(id);
        Block& p = B(id);
        trim_content_end(p.content);
        if (p.content.text.empty()) {
          p.kind = BK::Definition;
          p.dropped = true;
          p.line_starts.clear();
        } else {
          p.end = past_blanks(p.content.map.end_of(p.content.text.size()));
          task_marker(id);
        }
        break;
      }
      case BK::CodeIndented: {
        // Trailing blank lines are not part of the code.
        std::string& t = b.content.text;
        size_t n = t.size();
        size_t last_content = 0;
        for (size_t k = 0; k < n; ++k)
          if (!is_ascii_whitespace(t[k])) last_content = k + 1;
        size_t cut = last_content;
        while (cut < n && t[cut] != '\n' && t[cut] != '\r') ++cut;
        if (cut < n && t[cut] == '\r') ++cut;
        if (cut < n && t[cut] == '\n') ++cut;
        t.resize(cut);
        break;
      }
      case BK::List:
        finish_list(id);
        break;
      default:
        break;
    }
  }

  void task_marker(int id) {
    if (!c_.gfm_task_list_item) return;
    Block& p = B(id);
    if (p.parent < 0 || B(p.parent).kind != BK::Item) return;
    Block& item = B(p.parent);
    if (item.children.empty() || item.children.front() != id) return;
    const std::string& t = p.content.text;
    if (t.size() < 4 || t[0] != '[' || t[2] != ']' || (t[1] != ' ' && t[1] != 'x' && t[1] != 'X')) return;
    if (!is_ascii_whitespace(t[3])) return;
    size_t k = 3;
    while (k < t.size() && is_space_or_tab(t[k])) ++k;
    if (k >= t.size() || is_eol(t[k])) return;
    item.checked = t[1] != ' ';
    p.content = slice(p.content, k, t.size());
    for (size_t& ls : p.line_starts) ls = ls >= k ? ls - k : 0;
    p.start = p.content.map.start_of(0);
  }

  // Whether the block's last line is blank, looking into the last child of lists and items.
  // Asked once the list is closed, when nothing below can change: remembered, so that deeply
  // nested lists cost no more than flat ones.
  bool ends_with_blank(int id) {
    std::vector<int> path;
    bool result = false;
    for (;;) {
      Block& b = B(id);
      if (b.ends_blank >= 0) {
        result = b.ends_blank == 1;
        break;
      }
      path.push_back(id);
      if (b.last_line_blank) {
        result = true;
        break;
      }
      if ((b.kind == BK::List || b.kind == BK::Item) && !b.children.empty()) {
        id = b.children.back();
        continue;
      }
      break;
    }
    for (int k : path) B(k).ends_blank = result ? 1 : 0;
    return result;
  }

  void finish_list(int id) {
    Block& l = B(id);
    bool loose = false;
    for (size_t k = 0; k < l.children.size(); ++k) {
      int item = l.children[k];
      bool has_next = k + 1 < l.children.size();
      if (has_next && ends_with_blank(item)) loose = true;
      const auto& kids = B(item).children;
      for (size_t j = 0; j < kids.size(); ++j) {
        bool sub_next = j + 1 < kids.size();
        if (ends_with_blank(kids[j]) && (has_next || sub_next)) {
          loose = true;
          if (sub_next) B(item).spread = true;
        }
      }
    }
    B(id).spread = loose;
  }

  // ---- conversion to nodes
  // Blocks of the document that are closed change no more: they are made into nodes at once and
  // their slots freed, so that the blocks of a long document do not all live at the same time.
  void convert_closed_top() {
    auto& top = B(0).children;
    size_t k = 0;
    while (k < top.size() && !B(top[k]).open) ++k;
    if (k == 0) return;
    for (size_t j = 0; j < k; ++j) convert_top(top[j]);
    top.erase(top.begin(), top.begin() + std::ptrdiff_t(k));
    // The tip may have been a closed block of those (a paragraph ended by a break): every block
    // above it was closed too, so the document stands in for it.
    if (tip_ != 0 && B(tip_).parent < 0) tip_ = 0;
  }

  void convert_top(int id) {
    if (B(id).dropped) {
      blocks_.free(id);
      return;
    }
    Children& top = root_->children;
    if (top.size() == top.capacity()) orv::stop("the document's blocks fit its lines");
    convert_subtree(id, top.emplace_back());
  }

  size_t non_blank_lines() const {
    size_t count = 0;
    bool blank = true;
    for (char c : text_) {
      if (c == '\n' || c == '\r') {
        count += blank ? 0 : 1;
        blank = true;
      } else if (blank && !is_space_or_tab(c)) {
        blank = false;
      }
    }
    return count + (blank ? 0 : 1);
  }

  // Makes block id and its descendants into node n and frees their slots; inline content waits
  // in the queue.
  void convert_subtree(int id, Node& top) {
    struct Frame {
      int block;
      Node* node;
      size_t next_child;
    };
    fill(B(id), top);
    release(B(id));
    if (B(id).children.empty()) {
      finish_position(B(id), top);
      blocks_.free(id);
      return;
    }
    std::vector<Frame> stack;
    stack.push_back({id, &top, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      Block& b = B(f.block);
      if (f.next_child < b.children.size()) {
        int cid = b.children[f.next_child++];
        Block& c = B(cid);
        if (c.dropped) {
          blocks_.free(cid);
          continue;
        }
        Node& parent = *f.node;
        if (parent.children.empty()) parent.children.reserve(live_children(b));
        parent.children.emplace_back();
        Node& n = parent.children.back();
        fill(c, n);
        release(c);
        if (!c.children.empty()) {
          stack.push_back({cid, &n, 0});
        } else {
          finish_position(c, n);
          blocks_.free(cid);
        }
        continue;
      }
      finish_position(b, *f.node);
      int done = f.block;
      stack.pop_back();
      blocks_.free(done);
    }
  }

  size_t live_children(const Block& b) {
    size_t n = 0;
    for (int c : b.children) n += B(c).dropped ? 0 : 1;
    return n;
  }

  void finish(Node& root) {
    InlineContext ctx{opt_, facts_, positions_};
    inlines_.drain([&](Node& n, const ContentView& c) { parse_inlines(ctx, c, n); });
    root.kind = NodeKind::Root;

    root.position = positions_.span(0, text_.size());
  }

  // A converted block's texts are not needed again: the tree grows while the blocks shrink.
  static void release(Block& b) {
    std::string().swap(b.content.text);
    std::vector<Piece>().swap(b.content.map.pieces);
    std::vector<size_t>().swap(b.line_starts);
    std::string().swap(b.info);
  }

  void finish_position(const Block& b, Node& n) {
    size_t start = b.start, end = std::max(b.end, b.start);
    if (!n.children.empty() && n.children.back().position)
      end = std::max(end, size_t(n.children.back().position->end.offset));
    if (b.kind == BK::List && !n.children.empty() && n.children.front().position)
      start = size_t(n.children.front().position->start.offset);
    n.position = positions_.span(start, end);
  }

  void fill(Block& b, Node& n) {
    switch (b.kind) {
      case BK::Quote:
        n.kind = NodeKind::Blockquote;
        break;
      case BK::List:
        n.kind = NodeKind::List;
        n.ordered = b.ordered;
        if (b.ordered) n.start = b.number;
        n.spread = b.spread;
        break;
      case BK::Item:
        n.kind = NodeKind::ListItem;
        n.spread = b.spread;
        n.checked = b.checked;
        break;
      case BK::Footnote:
        n.kind = NodeKind::FootnoteDefinition;
        break;
      case BK::Paragraph:
        n.kind = NodeKind::Paragraph;
        queue_inlines(b, n);
        break;
      case BK::Heading:
        n.kind = NodeKind::Heading;
        n.depth = uint8_t(b.depth);
        queue_inlines(b, n);
        break;
      case BK::Thematic:
        n.kind = NodeKind::ThematicBreak;
        break;
      case BK::CodeFenced:
      case BK::Math: {
        n.kind = b.kind == BK::Math ? NodeKind::Math : NodeKind::Code;
        n.value = take_without_last_eol(b.content.text);
        std::string_view info = b.info;
        if (b.kind == BK::CodeFenced && !info.empty()) {
          size_t sp = 0;
          while (sp < info.size() && !is_space_or_tab(info[sp])) ++sp;
          b.edit_fields().lang = unescape(info.substr(0, sp));
          size_t m = sp;
          while (m < info.size() && is_space_or_tab(info[m])) ++m;
          if (m < info.size()) b.edit_fields().meta = unescape(info.substr(m));
        } else if (b.kind == BK::Math && !info.empty()) {
          b.edit_fields().meta = unescape(info);
        }
        break;
      }
      case BK::CodeIndented:
        n.kind = NodeKind::Code;
        n.value = take_without_last_eol(b.content.text);
        break;
      case BK::Html:
        n.kind = NodeKind::Html;
        n.value = take_without_last_eol(b.content.text);
        break;
      case BK::Table:
        n.kind = NodeKind::Table;
        break;
      case BK::Row:
        n.kind = NodeKind::TableRow;
        break;
      case BK::Cell:
        n.kind = NodeKind::TableCell;
        queue_inlines(b, n);
        break;
      case BK::Definition: {
        n.kind = NodeKind::Definition;
        break;
      }
      case BK::FrontMatter:
        n.kind = b.node_kind;
        n.value = std::move(b.info);
        break;
      case BK::Document:
        break;
    }
    replace_nul(n.value);
    if (b.fields) {
      replace_nul(*b.fields);
      set_fields(n, std::move(*b.fields));
      b.fields.reset();
    }
  }

  // Inline content that holds no "]" closes no link, reference or footnote call, so it needs no
  // definitions: it is parsed at once rather than kept until the end.
  void queue_inlines(const Block& b, Node& n) {
    if (b.content.text.empty()) return;
    if (b.content.text.find(']') == std::string::npos) {
      InlineContext ctx{opt_, facts_, positions_};
      parse_inlines(ctx, ContentView{b.content.text, b.content.map.view()}, n);
      return;
    }
    inlines_.push(&n, b.content);
  }

  static std::string take_without_last_eol(std::string& t) {
    size_t n = t.size();
    if (n > 0 && t[n - 1] == '\n') --n;
    if (n > 0 && t[n - 1] == '\r') --n;
    t.resize(n);
    return std::move(t);
  }
};

}  // namespace

void replace_nul(std::string& text) {
  size_t at = text.find('\0');
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\0') out += "\xEF\xBF\xBD";
    else out += c;
  }
  text = std::move(out);
}

void replace_nul(FieldValues& f) {
  for (std::string* t : {&f.url, &f.alt, &f.identifier, &f.label}) replace_nul(*t);
  for (std::optional<std::string>* t : {&f.title, &f.lang, &f.meta})
    if (*t) replace_nul(**t);
}

size_t MapView::start_of(size_t b) const {
  if (count == 0) return 0;
  const Piece* end = pieces + count;
  const Piece* it = std::upper_bound(pieces, end, b, [](size_t x, const Piece& p) { return x < p.buf; });
  if (it != pieces) --it;
  return it->virtual_bytes ? it->src : it->src + (b - it->buf);
}

size_t MapView::end_of(size_t b) const {
  if (b == 0) return start_of(0);
  return start_of(b - 1) + 1;
}

Positions::Positions(std::string_view text) {
  line_starts_.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
      line_starts_.push_back(uint32_t(i + 1));
  }
}

Point Positions::point(size_t offset) const {
  // The line index (from 0) holding offset: the last one, one of the next two, or a search.
  size_t n = line_starts_.size();
  auto holds = [&](size_t l) { return line_starts_[l] <= offset && (l + 1 == n || offset < line_starts_[l + 1]); };
  size_t l = last_line_;
  if (!holds(l)) {
    if (l + 1 < n && holds(l + 1)) {
      l += 1;
    } else if (l + 2 < n && holds(l + 2)) {
      l += 2;
    } else {
      auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
      l = size_t(it - line_starts_.begin()) - 1;
    }
  }
  last_line_ = l;
  return Point{uint32_t(l + 1), uint32_t(offset - line_starts_[l] + 1), uint32_t(offset)};
}

void parse_blocks(std::string_view text, const ParseOptions& options, Node& root) {
  BlockParser(text, options).run(root);
}

}  // namespace orv_markdown::detail
