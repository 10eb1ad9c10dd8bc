// The block parser's own types: the blocks open while lines are read, where they are kept, and
// the parser whose steps the blocks_*.cpp files hold, one construct a file.
#pragma once

#include <orv_markdown/internal.hpp>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_markdown::detail {

enum class BlockKind : uint8_t {
  Document, Quote, List, Item, Footnote, Paragraph, Heading, Thematic, CodeFenced, CodeIndented,
  Html, Math, Table, Row, Cell, Definition, FrontMatter,
};

// A block's child ids: one or two in the block itself, as nearly every container holds, more
// on the heap.
class ChildIds {
 public:
  ChildIds() = default;
  ChildIds(ChildIds&& o) noexcept { take(o); }
  ChildIds& operator=(ChildIds&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }
  ChildIds(const ChildIds&) = delete;
  ChildIds& operator=(const ChildIds&) = delete;
  ~ChildIds() { release(); }

  int* begin() { return data(); }
  int* end() { return data() + size_; }
  const int* begin() const { return data(); }
  const int* end() const { return data() + size_; }
  std::reverse_iterator<int*> rbegin() { return std::reverse_iterator<int*>(end()); }
  std::reverse_iterator<int*> rend() { return std::reverse_iterator<int*>(begin()); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int& operator[](size_t i) { return data()[i]; }
  int operator[](size_t i) const { return data()[i]; }
  int front() const { return data()[0]; }
  int back() const { return data()[size_ - 1]; }
  void clear() { size_ = 0; }
  void push_back(int id) {
    if (size_ == capacity()) grow(size_ + 1);
    data()[size_++] = id;
  }
  void insert(int* at, const int* first, const int* last) {
    size_t pos = size_t(at - data()), n = size_t(last - first);
    if (size_ + n > capacity()) grow(size_ + n);
    int* d = data();
    std::copy_backward(d + pos, d + size_, d + size_ + n);
    std::copy(first, last, d + pos);
    size_ += uint32_t(n);
  }
  void erase(int* first, int* last) {
    int* e = std::copy(last, end(), first);
    size_ = uint32_t(e - data());
  }

 private:
  static constexpr uint32_t kInline = 2;
  bool on_heap() const { return cap_ > kInline; }
  uint32_t capacity() const { return on_heap() ? cap_ : kInline; }
  int* data() { return on_heap() ? heap_ : inline_; }
  const int* data() const { return on_heap() ? heap_ : inline_; }
  void grow(size_t need) {
    size_t cap = std::max<size_t>(need, size_t(capacity()) * 2);
    int* fresh = new int[cap];
    std::copy(begin(), end(), fresh);
    release();
    heap_ = fresh;
    cap_ = uint32_t(cap);
  }
  void release() {
    if (on_heap()) delete[] heap_;
    cap_ = 0;
  }
  void take(ChildIds& o) {
    size_ = o.size_;
    cap_ = o.cap_;
    if (o.on_heap()) heap_ = o.heap_;
    else std::copy(o.inline_, o.inline_ + o.size_, inline_);
    o.size_ = 0;
    o.cap_ = 0;
  }

  union {
    int inline_[kInline];
    int* heap_;
  };
  uint32_t size_ = 0;
  uint32_t cap_ = 0;  // 0 while the ids are kept inline
};

// What only leaf blocks (paragraphs, headings, code, HTML, math, tables, front matter) keep:
// containers, which deep nestings are made of, go without.
struct BlockText {
  Content content;
  std::vector<size_t> line_starts;  // paragraph: buffer offsets where lines begin
  std::string info;                 // a fence's info string, front matter's text
  // Tables: the rows, made into nodes as they are read, so that a long table holds no blocks.
  Children rows;
  // fenced code and math
  int fence_len = 0;
  int fence_indent = 0;
};

// Offsets and line numbers fit 32 bits: texts are shorter than 4 GiB.
struct Block {
  BlockKind kind = BlockKind::Document;
  bool open = true;
  bool last_line_blank = false;
  int8_t ends_blank = -1;  // remembered answer of ends_with_blank, -1 when not asked yet
  // lists and items
  bool ordered = false;
  char marker = 0;  // bullet character or ordered delimiter
  bool spread = false;
  bool dropped = false;  // a paragraph that held definitions only
  std::optional<bool> checked;
  char fence_char = 0;                  // fenced code and math
  NodeKind node_kind = NodeKind::Yaml;  // front matter
  int8_t html_type = 0;
  int8_t depth = 0;  // headings
  int parent = -1;
  uint32_t start_line = 0;
  ChildIds children;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t number = 1;
  int marker_offset = 0;
  int padding = 0;
  // Footnotes, definitions and tables: the node's fields, made here and handed to the node.
  std::unique_ptr<FieldValues> fields;
  std::unique_ptr<BlockText> text;

  FieldValues& edit_fields() {
    if (!fields) fields = std::make_unique<FieldValues>();
    return *fields;
  }
  BlockText& leaf() {
    if (!text) text = std::make_unique<BlockText>();
    return *text;
  }
  Content& content() { return leaf().content; }
  std::vector<size_t>& line_starts() { return leaf().line_starts; }
  std::string& info() { return leaf().info; }
  Children& rows() { return leaf().rows; }
};

// Blocks that take the rest of their lines as they are, rather than opening blocks inside.
inline bool accepts_lines(BlockKind k) {
  return k == BlockKind::CodeFenced || k == BlockKind::CodeIndented || k == BlockKind::Html || k == BlockKind::Math;
}

// Blocks in chunks of fixed size: references stay valid while blocks are added, and a chunk holds
// many blocks (a deque of blocks this large would allocate one per block).
class BlockStore {
 public:
  BlockStore() = default;
  BlockStore(const BlockStore&) = delete;
  BlockStore& operator=(const BlockStore&) = delete;
  // Full chunks wait for the next parse on this thread, as many as this one used: deep
  // nestings, which keep every block open to the end, then find their pages in place.
  ~BlockStore() {
    std::vector<std::vector<Block>>& spare = spare_chunks();
    size_t used = chunks_.size() > 1 ? chunks_.size() - 1 : 0;
    if (spare.size() > used) spare.resize(used);
    for (size_t k = 1; k < chunks_.size() && spare.size() < used; ++k) {
      chunks_[k].clear();
      spare.push_back(std::move(chunks_[k]));
    }
  }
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
    else if (size_ >= kFirst && (size_ - kFirst) % kChunk == 0) add_chunk();
    chunks_.back().push_back(std::move(b));
    return int(size_++);
  }
  // The block was made into a node: its slot serves again.
  void free(int id) {
    (*this)[size_t(id)] = Block{};
    free_.push_back(id);
  }

 private:
  static std::vector<std::vector<Block>>& spare_chunks() {
    thread_local std::vector<std::vector<Block>> spare;
    return spare;
  }
  void add_chunk() {
    std::vector<std::vector<Block>>& spare = spare_chunks();
    if (spare.empty()) {
      chunks_.emplace_back().reserve(kChunk);
      return;
    }
    chunks_.push_back(std::move(spare.back()));
    spare.pop_back();
  }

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

  void run(Node& root);

 private:
  // A cell of a row within its line: the content (trimmed) and the whole cell, which runs from
  // its leading pipe to the next pipe; the last cell runs to the end of the line.
  struct RowCell {
    size_t start, end;
    size_t outer_start, outer_end;
  };

  // What an open block makes of the line: it goes on, it stops, or it took the whole line (a
  // closing fence).
  enum class Match : uint8_t { Continues, Stops, TakesLine };

  // Where the line's text goes once its containers are matched and its new blocks opened.
  struct LineBlocks {
    int container = 0;              // the block the rest of the line belongs to
    bool opened = false;            // a block was opened on this line
    bool tip_was_paragraph = false;  // an open paragraph was the tip when the line began
    int paragraph_tip = 0;
  };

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
  // The deepest open block the line continued, and whether the blocks below it are closed yet.
  int last_matched_ = 0;
  bool unmatched_closed_ = false;
  // Table rows: the cells of the row being read and one cell's content.
  std::vector<RowCell> row_cells_;
  Content cell_text_;

  // ---- the line, read where it is hot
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

  Block& block(int i) { return blocks_[size_t(i)]; }

  static bool can_contain(BlockKind parent, BlockKind child) {
    switch (parent) {
      case BlockKind::Document:
      case BlockKind::Quote:
      case BlockKind::Item:
      case BlockKind::Footnote:
        return child != BlockKind::Item && child != BlockKind::Row && child != BlockKind::Cell;
      case BlockKind::List:
        return child == BlockKind::Item;
      case BlockKind::Table:
        return child == BlockKind::Row;
      case BlockKind::Row:
        return child == BlockKind::Cell;
      default:
        return false;
    }
  }

  // ---- lines (blocks.cpp)
  void process_line(size_t begin, size_t end, size_t eol);
  void start_line(size_t begin, size_t end, size_t eol);
  int match_open_blocks();
  Match match_block(int id);
  bool open_blocks(LineBlocks& line);
  void add_rest_of_line(const LineBlocks& line);
  void close_unmatched();
  void finish_line() { set_blank(tip_); }
  void take_final_empty_line();
  size_t non_blank_lines() const;
  int add_block(BlockKind kind, int parent, size_t start);
  void close_down_to(int keep);
  void close(int id);
  void close_paragraph(int id);
  void set_blank(int container);
  size_t past_blanks(size_t at) const;
  size_t trimmed_line_end() const;
  void add_raw_line(int b);
  void add_paragraph_line(int p);
  static void trim_content_end(Content& c);
  static Content slice(const Content& c, size_t from, size_t to);

  // ---- front matter (blocks_front_matter.cpp)
  size_t front_matter();

  // ---- quotes, headings and thematic breaks (blocks_headings.cpp)
  void open_quote(int& container);
  bool atx_heading(int container);
  bool setext(int container);
  size_t clean_tail_from(char c);
  bool thematic_break();
  void add_thematic_break(int container);

  // ---- fenced and indented code, math (blocks_code.cpp)
  bool open_fence(int container, bool math);
  void open_indented_code(int& container);
  void close_indented_code(Block& b);

  // ---- HTML blocks (blocks_html.cpp)
  bool open_html(int& container, bool in_paragraph);
  int html_start(bool in_paragraph) const;
  bool html_ends(int type) const;

  // ---- tables (blocks_tables.cpp)
  bool table_start(int container);
  static bool is_lone_pipe(std::string_view line);
  // At most `limit` cells: those past the head's count are never made.
  static std::vector<RowCell> split_row(std::string_view line);
  static void split_row(std::string_view line, std::vector<RowCell>& cells, size_t limit = size_t(-1));
  void add_row(int table);
  void add_row_from(int table, const ContentView& line);
  static void append_range(Content& out, const ContentView& c, size_t from, size_t to);

  // ---- lists and tasks (blocks_lists.cpp)
  bool list_item(int container, bool in_paragraph);
  void task_marker(int id);
  bool ends_with_blank(int id);
  void finish_list(int id);

  // ---- footnotes and link definitions (blocks_definitions.cpp)
  bool footnote_start(int container);
  void extract_definitions(int p);
  bool definition_at(std::string_view s, size_t at, size_t* end, Block& d);

  // ---- conversion to nodes (blocks_nodes.cpp)
  void convert_closed_top();
  void convert_top(int id);
  void convert_subtree(int id, Node& top);
  size_t live_children(const Block& b);
  void finish(Node& root);
  static void release(Block& b);
  void finish_position(const Block& b, Node& n);
  void fill(Block& b, Node& n);
  void queue_inlines(const Content& c, Node& n);
  static std::string take_without_last_eol(std::string& t);
};

}  // namespace orv_markdown::detail
