// Arrays and the environments made of rows and cells, and commutative diagrams.
#include <orv_texmath/parser_internal.hpp>

namespace orv_texmath::parsing {

// Reads what stands between \begin and \end into an Array node of rows and cells. environment
// reads the name, sets the alignment, spacing and style that go with it, and has parse_rows read
// the cells up to the matching \end; a CD goes to diagram_environment instead, which builds its
// rows from objects and arrows. Cells are read by parse_list and may hold further environments, so
// parse_rows saves the tag slot and nonumber_ and restores them at its end. Column limits and the
// final alignment of paired columns wait until the rows are known.
Node Parser::array_node() {
  Node a;
  a.kind = NodeKind::Array;
  return a;
}

// Starts after \begin{env} and its arguments and ends after \end{env}. On return tags and row_gaps
// have one entry per row and hrules one more: hrules[i] holds the rules above row i, and the last
// entry those below the table.
void Parser::parse_rows(Node& arr, const std::string& env, std::size_t pos, bool tags, Numbering numbered,
                        bool one_column) {
  std::vector<NodeList> row;
  std::string hrules;
  auto take_hlines = [&] {
    for (;;) {
      Token t = peek_nonspace();
      if (t.is_command("hline") || t.is_command("hdashline")) {
        next_nonspace();
        // Rules in succession pile up in one string: \hline\hline gives "||" and \hline\hdashline
        // gives "|:".
        hrules.push_back(t.name == "hline" ? '|' : ':');
        continue;
      }
      break;
    }
  };
  std::optional<NodeList>* const outer_slot = tag_slot_;
  std::optional<NodeList> tag;
  // While these rows are read, a \tag belongs to this environment, or has no slot where tags are
  // not allowed.
  tag_slot_ = tags ? &tag : nullptr;
  const bool outer_nonumber = nonumber_;
  // Cleared so that a flag set on the outer line does not reach the lines in here; the outer value
  // comes back at the end.
  nonumber_ = false;
  // A line's tag: its own \tag, else the next number where the environment numbers it.
  auto line_tag = [&](bool last) {
    NodeList out = take_tag(tag);
    const bool numbers = numbered == Numbering::EveryLine || (numbered == Numbering::LastLine && last);
    // The number goes up only when it is used, so a line with its own tag or with nonumber_ set
    // takes none: if the second of three lines is unnumbered, they get (1), nothing and (2).
    if (out.empty() && numbers && !nonumber_) {
      NodeList label{char_node('(', pos)};
      for (char c : std::to_string(++equation_number_)) label.push_back(char_node(char32_t(c), pos));
      label.push_back(char_node(')', pos));
      Node text = wrap(NodeKind::Text, std::move(label), pos);
      text.text_font = {TextFontChange::Roman, 0, 0};
      out.push_back(std::move(text));
    }
    nonumber_ = false;
    return out;
  };
  take_hlines();
  arr.hrules.push_back(hrules);
  for (;;) {
    hrules.clear();
    NodeList cell = parse_list(false);
    // row.size() is the index of the cell about to be added, so this meets cells 1, 3 and so on,
    // the left-aligned half of each pair. The empty group gives a relation at the cell's start
    // something to stand after, so "a &= b" is spaced like "a = b".
    if (arr.align_pairs && row.size() % 2 == 1) {
      Node empty;
      empty.kind = NodeKind::Group;
      empty.args.emplace_back();
      cell.insert(cell.begin(), std::move(empty));
    }
    row.push_back(std::move(cell));
    // Counts the cell itself, so that a long run of "&" with nothing between still uses up the
    // budget.
    add_atoms(1);
    Token t = next();
    if (t.is('&')) {
      if (one_column) fail(fmt::format("\"&\" in {}, whose lines have no columns", cut(env)), t.pos);
      continue;
    }
    if (t.is_command("\\") || t.is_command("cr") || t.is_command("newline")) {
      // Reset first, so that a row without a dimension does not take over the gap of an earlier
      // one.
      last_gap_ = 0;
      // Only \\ takes a space below the row; after \cr a "[" is the next row's.
      if (t.is_command("\\")) skip_optional_dimension();
      arr.rows.push_back(std::move(row));
      // A line after the last \\ that is empty is no line and takes no number.
      const bool last = peek_nonspace().is_command("end");
      arr.tags.push_back(line_tag(last));
      arr.row_gaps.push_back(last_gap_);
      row.clear();
      take_hlines();
      arr.hrules.push_back(hrules);
      Token e = peek_nonspace();
      if (e.is_command("end")) {
        // The source closed its last row with \\, so no further row is opened; the rules below it
        // are already in hrules.
        next_nonspace();
        break;
      }
      continue;
    }
    if (t.is_command("end")) {
      // True for a last line that holds only commands which leave no node. It must not raise the
      // equation number, as its row is dropped below. The first row is exempt, so an empty
      // numbered environment still has one numbered line.
      const bool empty_line = row.size() == 1 && row[0].empty() && !arr.rows.empty() && !tag;
      arr.rows.push_back(std::move(row));
      if (empty_line) {
        arr.tags.push_back(take_tag(tag));
        nonumber_ = false;
      } else {
        arr.tags.push_back(line_tag(true));
      }
      arr.row_gaps.push_back(0);
      arr.hrules.emplace_back();
      break;
    }
    if (t.type == Token::End) fail(fmt::format("\\begin{{{}}} is never ended", cut(env)), pos);
    unexpected(t);
  }
  Token name_tok = peek_nonspace();
  const std::string name = trim(string_argument(name_tok.pos));
  // The whole name is compared, star included, so align* cannot be ended by align.
  if (name != env) fail(fmt::format("\\begin{{{}}} ended by \\end{{{}}}", cut(env), cut(name)), name_tok.pos);
  // A last empty row after a closing \\ is not a row.
  if (arr.rows.size() > 1 && arr.rows.back().size() == 1 && arr.rows.back()[0].empty() &&
      arr.tags.back().empty()) {
    // All four lists shrink together to stay in step: 3 rows with 4 rule entries become 2 rows
    // with 3.
    arr.rows.pop_back();
    arr.tags.pop_back();
    arr.row_gaps.pop_back();
    arr.hrules.pop_back();
  }
  if (arr.hrules.size() > arr.rows.size() + 1) arr.hrules.resize(arr.rows.size() + 1);
  // The slot pointed at the local `tag`, which dies on return, so it must be put back here. A
  // thrown error skips this, but it ends the parse as well.
  tag_slot_ = outer_slot;
  nonumber_ = outer_nonumber;
}

// vrules gets one entry more than there are columns: entry i holds the bars left of column i, and
// the last one those at the right edge. "|c|rr||" gives align "crr" and vrules "|", "|", "" and
// "||".
void Parser::column_spec(Node& arr, const std::string& spec, std::size_t pos) {
  arr.vrules.assign(1, std::string());
  for (char c : spec) {
    if (c == 'l' || c == 'c' || c == 'r') {
      arr.align.push_back(c);
      arr.vrules.emplace_back();
    } else if (c == '|' || c == ':') {
      arr.vrules.back().push_back(c);
    } else if (c != ' ') {
      fail(fmt::format("\"{}\" is not a column of an array", c), pos);
    }
  }
  if (arr.align.empty()) fail("an array has no columns", pos);
}

// \begin has been read. `env` keeps the name as written, for messages and for the match with \end,
// while `base` drops a star so that both forms share the branches below.
void Parser::environment(const Token& begin, NodeList& list) {
  Token name_tok = peek_nonspace();
  const std::string env = trim(string_argument(begin.pos));
  Node arr = array_node();
  arr.pos = begin.pos;
  char32_t left = 0, right = 0;
  std::size_t max_columns = 0;  // 0: any number
  std::string base = env;
  const bool star = !base.empty() && base.back() == '*';
  if (star) base.pop_back();
  // The environments that make a display of their own: TeX refuses them inside inline math.
  static const std::string_view displays[] = {"align", "gather", "equation", "multline",
                                              "split", "eqnarray", "alignat", "flalign"};
  const bool display_env = std::find(std::begin(displays), std::end(displays), base) != std::end(displays);
  // Checked before the body is read, so the error points at \begin and not at something inside.
  if (display_env && !display_)
    fail(fmt::format("\\begin{{{}}} sets a display of its own and cannot stand in inline math", cut(env)), begin.pos);
  if (base == "CD") {
    list.push_back(diagram_environment(begin));
    return;
  }
  const bool matrix = base == "matrix" || base == "pmatrix" || base == "bmatrix" ||
                      base == "Bmatrix" || base == "vmatrix" || base == "Vmatrix";
  if (matrix || base == "smallmatrix") {
    if (base == "pmatrix") left = '(', right = ')';
    if (base == "bmatrix") left = '[', right = ']';
    if (base == "Bmatrix") left = '{', right = '}';
    if (base == "vmatrix") left = right = '|';
    if (base == "Vmatrix") left = right = 0x2016;
    char a = 'c';
    if (star) {
      // Only the first character counts: "\begin{pmatrix*}[r]" sets each column to the right, and
      // without the bracket the columns stay centred.
      if (auto o = optional_string(); o && !o->empty()) a = (*o)[0];
    }
    arr.align = std::string(1, a);
    arr.flags = 1;  // every column takes the one alignment
    if (base == "smallmatrix") {
      arr.style = MathStyle::Script;
      arr.style_set = true;
      arr.col_sep = 0.556;
      arr.row_extra = -0.35;
    }
  } else if (base == "array" || base == "darray" || base == "subarray") {
    Token spec_tok = peek_nonspace();
    // The token was only peeked at, so that an error in the specification is placed there and not
    // at \begin.
    column_spec(arr, trim(string_argument(begin.pos)), spec_tok.pos);
    if (base == "darray") arr.style = MathStyle::Display, arr.style_set = true;
    if (base == "subarray") arr.style = MathStyle::Script, arr.style_set = true, arr.col_sep = 0;
  } else if (base == "cases" || base == "dcases" || base == "rcases" || base == "drcases") {
    arr.align = "ll";
    arr.col_sep = 1.0;
    if (base == "dcases" || base == "drcases") arr.style = MathStyle::Display, arr.style_set = true;
    // The r comes first in rcases and second in drcases; in cases and dcases both of these places
    // hold other letters, so their brace goes on the left.
    if (base[0] == 'r' || base[1] == 'r') right = '}';
    else left = '{';
    arr.flags = 2;  // the case table: columns sit at the left and the rows a little apart
  } else if (base == "aligned" || base == "align" || base == "split" || base == "alignat" ||
             base == "alignedat" || base == "eqnarray") {
    if (base == "alignat" || base == "alignedat") {
      // Pairs of columns, as many as asked, with no space between the pairs.
      const Token count_tok = peek_nonspace();
      const std::string count = trim(string_argument(begin.pos));
      int pairs = 0;
      for (char c : count) pairs = std::isdigit(static_cast<unsigned char>(c)) && pairs < 1000 ? pairs * 10 + (c - '0') : -1;
      // An empty count leaves pairs at 0 and is refused like a written 0.
      if (pairs <= 0)
        fail(fmt::format("\\begin{{{}}} needs a number of column pairs, not \"{}\"", cut(env), cut(count)), count_tok.pos);
      arr.col_sep = 0;
      // Three pairs allow six columns; the limit is checked after the rows have been read.
      max_columns = std::size_t(pairs) * 2;
    }
    // Provisional: once the widest row is known, the block for flags 3 below writes one letter for
    // each column.
    arr.align = "rl";
    arr.align_pairs = true;
    arr.style = MathStyle::Display;
    arr.style_set = true;
    arr.row_extra = 0.3;
    arr.flags = 3;
  } else if (base == "gathered" || base == "gather" || base == "equation" || base == "multline") {
    arr.align = "c";
    arr.style = MathStyle::Display;
    arr.style_set = true;
    arr.row_extra = 0.3;
    arr.flags = 1;
  } else {
    fail(fmt::format("unknown environment \"{}\"", cut(env)), name_tok.pos);
  }
  // The display environments number their lines unless starred; multline numbers its last.
  const Numbering numbering = !display_env || star || base == "split" ? Numbering::None
                              : base == "multline"                   ? Numbering::LastLine
                                                                     : Numbering::EveryLine;
  const bool one_column = base == "equation" || base == "gather" || base == "multline";
  parse_rows(arr, env, begin.pos, display_env && base != "split", numbering, one_column);
  if (arr.flags == 3) {
    // The widest row sets the number of columns, and the letters alternate from "r": three columns
    // give "rlr".
    std::size_t cols = 0;
    for (auto& r : arr.rows) cols = std::max(cols, r.size());
    if (max_columns && cols > max_columns)
      fail(fmt::format("\\begin{{{}}} has more than its {} columns: too many \"&\"", cut(env), max_columns), begin.pos);
    arr.align.clear();
    for (std::size_t i = 0; i < cols; ++i) arr.align.push_back(i % 2 == 0 ? 'r' : 'l');
  }
  // One side is enough: cases has only a left brace, and the other side stays 0, the value that
  // delimiter gives for ".".
  if (left || right) {
    Node lr;
    lr.kind = NodeKind::LeftRight;
    lr.pos = begin.pos;
    lr.left = left;
    lr.right = right;
    lr.args.push_back(NodeList{std::move(arr)});
    list.push_back(std::move(lr));
  } else {
    list.push_back(std::move(arr));
  }
}

// Each row is first collected as parts, an object and the arrow after it, because only a complete
// row shows whether its arrows stand between objects or below them.
Node Parser::diagram_environment(const Token& begin) {
  struct Part {
    NodeList object;  // the object before the arrow
    char arrow = 0;   // 0 after the last object
    Node node;
  };
  Node arr = array_node();
  arr.pos = begin.pos;
  arr.align = "c";
  arr.flags = 1;
  arr.col_sep = 0.3;
  arr.row_extra = 0.2;
  for (bool last = false; !last;) {
    std::vector<Part> parts;
    for (;;) {
      Part part;
      const int outer = diagram_level_;
      // parse_list raises depth_ before it reads, so depth_ + 1 is the level of the object's own
      // list, and only there does "@" end it. The outer value is restored before the arrow's
      // labels are read, so that an "@" in a label does not end it.
      diagram_level_ = depth_ + 1;
      part.object = parse_list(false);
      diagram_level_ = outer;
      Token t = next();
      if (t.is('@')) {
        part.arrow = diagram_arrow(t, part.node);
        parts.push_back(std::move(part));
        add_atoms(1);
        continue;
      }
      parts.push_back(std::move(part));
      if (t.is_command("\\")) {
        skip_optional_dimension();
        break;
      }
      if (t.is_command("end")) {
        last = true;
        break;
      }
      if (t.type == Token::End) fail("\\begin{CD} is never ended", begin.pos);
      unexpected(t);
    }
    // A row of only vertical arrows puts them under the objects; any other row alternates
    // objects and the arrows between them.
    bool vertical_row = false, horizontal = false, objects = false;
    for (const auto& p : parts) {
      vertical_row |= p.arrow == 'V' || p.arrow == 'A' || p.arrow == '|';
      horizontal |= p.arrow == '>' || p.arrow == '<' || p.arrow == '=';
      objects |= !p.object.empty();
    }
    // "@." counts for neither side, so it can hold a place in both kinds of row.
    vertical_row = vertical_row && !horizontal && !objects;
    // Objects have the even columns and horizontal arrows the odd ones. In a vertical row an empty
    // cell follows each arrow to keep to this: "A @>>> B" gives A, arrow, B, and "@VVV @VVV" gives
    // arrow, empty, arrow, so the second stands under B. Empty cells at the end are dropped.
    std::vector<NodeList> row;
    for (auto& p : parts) {
      if (!vertical_row) row.push_back(std::move(p.object));
      if (!p.arrow) continue;
      row.push_back(p.arrow == '.' ? NodeList{} : NodeList{std::move(p.node)});
      if (vertical_row) row.emplace_back();
    }
    while (!row.empty() && row.back().empty()) row.pop_back();
    arr.rows.push_back(std::move(row));
    arr.row_gaps.push_back(last_gap_);
    last_gap_ = 0;
  }
  Token name_tok = peek_nonspace();
  const std::string name = trim(string_argument(name_tok.pos));
  if (name != "CD") fail(fmt::format("\\begin{{CD}} ended by \\end{{{}}}", cut(name)), name_tok.pos);
  if (arr.rows.size() > 1 && arr.rows.back().empty()) {
    arr.rows.pop_back();
    arr.row_gaps.pop_back();
  }
  // A diagram has no rules, but the list keeps the length that parse_rows also leaves: one entry
  // more than the rows.
  arr.hrules.assign(arr.rows.size() + 1, std::string());
  return arr;
}

// The "@" has been taken; the next character picks the arrow and is returned. For "." the node is
// filled in as well, but the caller puts an empty cell in its place.
char Parser::diagram_arrow(const Token& at, Node& n) {
  Token k = raw_next();
  const char kind = k.type == Token::Character && k.cp < 0x80 ? char(k.cp) : 0;
  if (!kind || std::string_view("><VA=|.").find(kind) == std::string_view::npos)
    fail("\"@\" in a diagram is not followed by an arrow (one of > < V A = | .)", at.pos);
  n.kind = NodeKind::Stack;
  n.pos = at.pos;
  n.cls = AtomClass::Rel;
  n.stretchy = true;
  n.args.emplace_back();
  const bool labelled = kind == '>' || kind == '<' || kind == 'V' || kind == 'A';
  // The same character opens the arrow and closes each label, so "@>f>g>" reads f and then g, and
  // "@>>>" reads two empty labels. The two calls must stay in this order. The other kinds have no
  // labels and get empty lists.
  n.args.push_back(labelled ? diagram_label(kind, at.pos) : NodeList{});
  n.args.push_back(labelled ? diagram_label(kind, at.pos) : NodeList{});
  n.flags = kind == 'V' || kind == 'A' || kind == '|' ? 1 : 0;
  n.cp = kind == '>' ? 0x2192 : kind == '<' ? 0x2190 : kind == 'V' ? 0x2193 : kind == 'A' ? 0x2191
       : kind == '|' ? 0x2016 : '=';
  n.size = 2.5;  // horizontal arrows are at least this long, in ems
  return kind;
}

// Collects the tokens up to the closing `kind` first, and only then parses them, since parse_list
// does not stop at such a character.
NodeList Parser::diagram_label(char kind, std::size_t pos) {
  std::vector<Token> toks;
  int level = 0;
  for (;;) {
    Token u = raw_next();
    if (u.type == Token::End) fail(fmt::format("an arrow of a diagram lacks its closing \"{}\"", kind), pos);
    if (u.is('{')) ++level;
    if (u.is('}')) --level;
    // A "}" that the label did not open belongs to something around the diagram, so the label
    // cannot go on past it.
    if (level < 0) fail(fmt::format("an arrow of a diagram lacks its closing \"{}\"", kind), pos);
    // Inside braces the character is part of the label: "@>{a>b}>>" has the label a>b.
    if (level == 0 && u.is(char32_t(kind))) break;
    toks.push_back(std::move(u));
    add_atoms(1);
  }
  // Read the label as a group of its own, closed by a brace put after it.
  Token close{Token::Character, '}', {}, pos};
  // The last token pushed is read first, so the brace goes in before the label and the label's
  // tokens go in backwards. The brace keeps parse_list from running on into the rest of the
  // diagram.
  stack_.push_back(close);
  for (auto it = toks.rbegin(); it != toks.rend(); ++it) stack_.push_back(std::move(*it));
  NodeList label = parse_list(false);
  expect_close(close);
  return label;
}

}  // namespace orv_texmath::parsing
