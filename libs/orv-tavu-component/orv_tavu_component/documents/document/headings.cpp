/*
 * Changes the block at the caret between a paragraph and a heading of level 1 to 6, where level 0
 * stands for a paragraph throughout. The command is first reduced to a target level, then one of
 * three conversions lists its edits against the old text. Each of their plans passes through a
 * shared last step that maps the caret and has the result read again, so a change that would not
 * read as the wanted block is refused. Headings come in two forms, with leading "#" or with an
 * underline, and each form needs its own edits.
 */
#include <orv_tavu_component/documents/document/headings.hpp>

#include <orv_tavu_component/documents/document/insertion.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

namespace orv_tavu_component::documents::document {

namespace {

constexpr std::string_view kHeadingTarget = "orv_tavu_component::documents::document::block::heading";

std::string marker(uint8_t n) { return std::string(n, '#') + " "; }

size_t heading_trimmed_end(std::string_view text, size_t start, size_t end) {
  while (end > start && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  return end;
}

// An insertion of "\" before a trailing run of "#" that a blank precedes, so it is no closing sequence.
void escape_closing_run(std::string_view text, size_t from, size_t le, std::vector<BlockEdit>& edits) {
  // Trailing blanks are skipped first, as Markdown allows them after a closing sequence. "a ##"
  // becomes "a \##", while "C#" has no blank before its run and stays as it is.
  size_t e = le;
  while (e > from && is_blank(text[e - 1])) --e;
  size_t run = e;
  while (run > from && text[run - 1] == '#') --run;
  if (run < e && run > from && is_blank(text[run - 1])) edits.push_back(BlockEdit{run, run, "\\"});
}

// The level is the one the block should have afterwards, 0 for a paragraph. If reread_check says
// no, the plan is dropped and Misread is answered.
Planned checked(const BlockContext& cx, std::vector<BlockEdit> edits, uint8_t level, const Node* old) {
  EditPlan plan = plan_edits_mapped(std::move(edits), cx.caret_start, cx.caret_end);
  if (!reread_check(cx, plan, level, old)) return tl::unexpected(Refusal::Misread);
  return plan;
}

// Only the caret's line becomes the heading; the paragraph's other lines stay as text above and
// below it.
Planned paragraph_to_heading(const BlockContext& cx, const Node& para, uint8_t n) {
  std::string_view text = cx.text;
  auto containers = chain_containers(cx.chain, true);
  size_t ls = line_start(text, cx.caret_start);
  const Node* parent = cx.parent_of(&para);
  // The checkbox of a task item needs a paragraph behind it, so its first line cannot become a
  // heading. Later lines of the same paragraph can.
  if (ls <= node_start(para) && parent && parent->kind == NodeKind::ListItem && parent->checked.has_value() &&
      &parent->children.front() == &para) {
    return tl::unexpected(Refusal::Outside);
  }
  std::vector<BlockEdit> edits;
  std::string prefix = continuation_prefix(text, containers);
  // A line may continue a quoted paragraph without carrying the quote's own prefix. A heading
  // cannot do that, so the missing prefix is written along with the marker, or the heading would
  // fall out of the quote.
  bool carries = strip_container_prefixes(text, ls, containers).has_value();
  size_t cs = std::max(content_start_of_line(text, ls, containers), std::min(node_start(para), line_end(text, ls)));
  edits.push_back(BlockEdit{cs, cs, (carries ? std::string() : prefix) + marker(n)});
  escape_closing_run(text, cs, line_end(text, ls), edits);
  size_t pe = node_end(para);
  // Once the caret's line is a heading, lines after it have no paragraph to continue. Those that
  // leaned on it without a container prefix get one here, to stay in their container.
  for (auto next = next_line_start(text, ls); next && *next < pe; next = next_line_start(text, *next)) {
    if (strip_container_prefixes(text, *next, containers) || prefix.empty()) continue;
    size_t p = *next;
    while (p < line_end(text, p) && is_blank(text[p])) ++p;
    edits.push_back(BlockEdit{p, p, prefix});
  }
  return checked(cx, std::move(edits), n, &para);
}

Planned heading_to_heading(const BlockContext& cx, const Node& h, uint8_t n) {
  std::string_view text = cx.text;
  size_t s = node_start(h);
  size_t e = heading_trimmed_end(text, s, node_end(h));
  std::vector<BlockEdit> edits;
  // With leading marks only the "#" run changes; the text and any closing run stay untouched.
  if (text[s] == '#') {
    size_t run = s;
    while (run < e && text[run] == '#') ++run;
    edits.push_back(BlockEdit{s, run, std::string(n, '#')});
    return checked(cx, std::move(edits), n, &h);
  }
  auto containers = chain_containers(cx.chain, true);
  size_t under = line_start(text, e);
  if (under <= line_start(text, s)) orv::stop("a setext heading has text");
  // Underlines exist for levels 1 and 2 only. The characters are swapped one for one, so "-----"
  // turns into "=====" and keeps its length.
  if (n <= 2) {
    size_t p = content_start_of_line(text, under, containers);
    size_t q = p;
    while (q < e && (text[q] == '=' || text[q] == '-')) ++q;
    edits.push_back(BlockEdit{p, q, std::string(q - p, n == 1 ? '=' : '-')});
    return checked(cx, std::move(edits), n, &h);
  }
  // From level 3 on the underlined form cannot be kept, and a "#" heading is a single line, so the
  // text lines are joined. "ab\ncd\n---" at level 3 gets "### " at 0, a space for 2..3 and loses
  // 5..9, which gives "### ab cd".
  edits.push_back(BlockEdit{s, s, marker(n)});
  size_t last_line = line_start(text, s);
  for (auto next = next_line_start(text, s); next && *next < under; next = next_line_start(text, *next)) {
    size_t le = line_end(text, last_line);
    // The replaced range runs to the next line's content, so its container prefix goes together
    // with the line break.
    edits.push_back(BlockEdit{le, content_start_of_line(text, *next, containers), " "});
    last_line = *next;
  }
  size_t last_end = line_end(text, last_line);
  // Only the last line is checked, since a run of "#" closes a heading only at its very end.
  escape_closing_run(text, std::max(last_line, s), last_end, edits);
  edits.push_back(BlockEdit{last_end, line_end(text, under), ""});
  return checked(cx, std::move(edits), n, &h);
}

Planned heading_to_paragraph(const BlockContext& cx, const Node& h) {
  std::string_view text = cx.text;
  size_t s = node_start(h);
  size_t e = heading_trimmed_end(text, s, node_end(h));
  std::vector<BlockEdit> edits;
  if (text[s] == '#') {
    if (h.children.empty()) {
      edits.push_back(BlockEdit{s, e, ""});
    } else {
      size_t fi = node_start(h.children.front());
      size_t li = node_end(h.children.back());
      edits.push_back(BlockEdit{s, fi, ""});
      // Text that was harmless behind "#" may start a block on its own: "# - a" would leave "- a",
      // a list item. The answer is a refusal, a place for a backslash, or neither when the text
      // can stand as it is.
      KeepParagraph keep = keep_paragraph(text.substr(fi, li - fi));
      if (auto* r = std::get_if<Refusal>(&keep)) return tl::unexpected(*r);
      if (auto* k = std::get_if<KeepWithBackslash>(&keep)) edits.push_back(BlockEdit{fi + k->offset, fi + k->offset, "\\"});
      if (li < e) edits.push_back(BlockEdit{li, e, ""});
    }
  } else {
    // The text above an underline already stood at the start of its lines as paragraph text, so it
    // needs no such check; the line break and the underline are removed.
    size_t under = line_start(text, e);
    auto prev = previous_line_start(text, under);
    if (!prev || under <= line_start(text, s)) orv::stop("a setext heading has text");
    edits.push_back(BlockEdit{line_end(text, *prev), line_end(text, under), ""});
  }
  ContainerTexts texts = container_texts(text, chain_containers(cx.chain, true));
  size_t ls = line_start(text, s);
  // A heading ends the paragraph above it and lets a new one start below, but two paragraphs on
  // neighbouring lines run together: "# a" over "b" would become one paragraph. Separating text is
  // put in before, after, or on both sides.
  if (follows_paragraph(cx, ls, {})) edits.push_back(BlockEdit{ls, ls, texts.t + texts.b});
  if (next_line_joins(cx, s, e)) {
    auto next = next_line_start(text, e);
    if (!next) orv::stop("a joining line follows");
    edits.push_back(BlockEdit{*next, *next, texts.t + texts.b});
  }
  return checked(cx, std::move(edits), 0, &h);
}

}  // namespace

// Promote climbs from a paragraph to 6 and on up to 1, where it stays; Demote goes down from 1 to
// 6, then to a paragraph, and stays there. The level argument is read for Heading alone, and a
// value outside 1 to 6 stops the program.
uint8_t new_heading_level(BlockCommandKind command, uint8_t level, uint8_t current) {
  switch (command) {
    case BlockCommandKind::Heading:
      if (level < 1 || level > 6) orv::stop("a heading level is 1 to 6");
      return level;
    case BlockCommandKind::Paragraph: return 0;
    case BlockCommandKind::Promote:
      if (current == 0) return 6;
      return current <= 2 ? 1 : static_cast<uint8_t>(current - 1);
    case BlockCommandKind::Demote:
      if (current == 0 || current == 6) return 0;
      return static_cast<uint8_t>(current + 1);
    default: orv::stop("a heading command changes headings");
  }
}

Planned heading_command(const BlockContext& cx, BlockCommandKind command, uint8_t level) {
  const Node* target = cx.chain.back();
  bool moves = command == BlockCommandKind::Promote || command == BlockCommandKind::Demote;
  std::optional<Refusal> beside;
  switch (target->kind) {
    case NodeKind::Code: return tl::unexpected(Refusal::Code);
    case NodeKind::Yaml:
    case NodeKind::Toml: return tl::unexpected(Refusal::FrontMatter);
    case NodeKind::Html: beside = Refusal::Html; break;
    case NodeKind::Math: beside = Refusal::Math; break;
    case NodeKind::Table: beside = Refusal::Table; break;
    default: break;
  }
  // These blocks cannot turn into headings. Promote and Demote are refused on them, while the
  // other commands go to paragraph_beside_command.
  if (beside) {
    if (moves) return tl::unexpected(*beside);
    orv::log_info(kHeadingTarget, "block command: {} takes a paragraph after", refusal_name(*beside));
    return paragraph_beside_command(cx, false);
  }
  uint8_t current = 0;
  bool blank = false;
  // A container as the innermost node means the caret is in no paragraph or heading, so only a
  // blank line can take a new one.
  if (is_container(target->kind)) {
    if (!blank_caret_line(cx)) return tl::unexpected(Refusal::Outside);
    blank = true;
  } else if (target->kind == NodeKind::Heading) {
    current = static_cast<uint8_t>(target->depth);
  } else if (target->kind != NodeKind::Paragraph) {
    return tl::unexpected(Refusal::Outside);
  }
  uint8_t n = new_heading_level(command, level, current);
  // Nothing to change gives a plan without edits, not a refusal. Past this point a blank line or a
  // paragraph has n above 0, and n = 0 is left only for headings.
  if (n == current) return EditPlan{{}, cx.caret_start, cx.caret_end};
  if (blank) {
    // A heading written where a block runs on (after an HTML block, say) would not read as one.
    EditPlan plan = start_blank_line(cx, marker(n));
    if (!reread_check(cx, plan, n, nullptr)) return tl::unexpected(Refusal::Misread);
    return plan;
  }
  if (current == 0) return paragraph_to_heading(cx, *target, n);
  if (n > 0) return heading_to_heading(cx, *target, n);
  return heading_to_paragraph(cx, *target);
}

}  // namespace orv_tavu_component::documents::document
