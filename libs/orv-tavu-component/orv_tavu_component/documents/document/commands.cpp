/*
 * Gives commands their printable names and action strings, and does the arithmetic for edit plans.
 * Every edit is a byte range of the unedited text, so edits must be sorted and disjoint before
 * anything walks them. plan_edits and plan_edits_mapped establish that order, and the mapping,
 * applying and inverting functions rely on it without checking. Each of those three makes a single
 * pass over the list; mapping and inverting carry a running length difference between old and new
 * positions.
 */
#include <orv_tavu_component/documents/document/commands.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::documents::document {

namespace {

// Indexed by the Refusal value, so entries stay in enum order. kDone (19) lies one past the last
// entry, which is why CommandDriver::step tests for it before asking for a name.
constexpr std::string_view kRefusalNames[] = {
    "Cells(Outside)", "Cells(Kept)", "Cells(Beyond)", "Cells(Mixed)", "Cells(Edge)", "Preview", "Code",
    "Math",           "Html",        "FrontMatter",   "Outside",      "Table",       "NoImage", "Present",
    "Across",         "TooLong",     "Busy",          "Changed",      "Misread"};

// Same indexing as kRefusalNames, so a new refusal needs an entry in both.
constexpr std::string_view kRefusalKeys[] = {
    "zivu.table.none",         "zivu.table.kept",        "zivu.table.beyond",        "zivu.table.mixed",
    "zivu.table.edge",         "zivu.preview.read_only", "zivu.refused.code",        "zivu.refused.math",
    "zivu.refused.html",       "zivu.refused.front_matter", "zivu.refused.outside",  "zivu.refused.table",
    "zivu.refused.no_image",   "zivu.refused.present",   "zivu.refused.across",      "zivu.refused.too_long",
    "zivu.refused.busy",       "zivu.refused.changed",   "zivu.refused.misread"};

constexpr std::string_view kBlockNames[] = {
    "Heading",   "Paragraph", "Promote", "Demote",      "Quote",    "OrderedList",    "BulletList",
    "TaskList",  "Rule",      "CodeBlock", "MathBlock", "Toc",      "FrontMatter",    "Footnote",
    "LinkDefinition", "ParagraphBefore", "ParagraphAfter", "Delete"};

// The first slot only holds Heading's place, because block_command_action builds that text from
// the level before it reaches the table.
constexpr std::string_view kBlockActions[] = {
    "", "zivu::Paragraph", "zivu::Promote", "zivu::Demote", "zivu::Quote", "zivu::OrderedList",
    "zivu::BulletList", "zivu::TaskList", "zivu::Rule", "zivu::CodeFences", "zivu::MathBlock", "zivu::Toc",
    "zivu::FrontMatter", "zivu::Footnote", "zivu::LinkReference", "zivu::ParagraphBefore",
    "zivu::ParagraphAfter", "zivu::DeleteBlock"};

// Indexed by TableCommand, in step with kTableActions: value 6 gives MoveRowUp here and
// zivu::MoveRowUp there.
constexpr std::string_view kTableNames[] = {"RowAbove",     "RowBelow",    "ColumnLeft",     "ColumnRight",
                                            "DeleteRow",    "DeleteColumn", "MoveRowUp",     "MoveRowDown",
                                            "MoveColumnLeft", "MoveColumnRight", "Tidy",     "Delete"};
constexpr std::string_view kTableActions[] = {
    "zivu::RowAbove",  "zivu::RowBelow",    "zivu::ColumnLeft",     "zivu::ColumnRight",
    "zivu::DeleteRow", "zivu::DeleteColumn", "zivu::MoveRowUp",     "zivu::MoveRowDown",
    "zivu::MoveColumnLeft", "zivu::MoveColumnRight", "zivu::TidyTable", "zivu::DeleteTable"};

constexpr std::string_view kFormatNames[] = {"Strong",    "Emphasis", "Code", "Strike",
                                             "Underline", "Link",     "Image", "Clear"};
constexpr std::string_view kFormatActions[] = {"zivu::Strong",    "zivu::Emphasis",  "zivu::InlineCode",
                                               "zivu::Strike",    "zivu::Underline", "zivu::Hyperlink",
                                               "zivu::InsertImage", "zivu::ClearFormat"};

void sort_edits(std::vector<BlockEdit>& edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const BlockEdit& a, const BlockEdit& b) {
                     // An insertion at the start of a replaced range goes in front of it.
                     if (a.start != b.start) return a.start < b.start;
                     // Without this tie-break, an insertion at 5 listed after a replacement of [5,
                     // 8) would stay behind it and the check below would stop the program. Two
                     // insertions at the same point compare equal, and the stable sort keeps them
                     // in the order given.
                     return a.start == a.end && b.start != b.end;
                   });
  for (size_t i = 1; i < edits.size(); ++i) {
    // Touching ranges pass: [2, 5) followed by [5, 7) is accepted, while [2, 5) followed by [4, 7)
    // stops.
    if (edits[i].start < edits[i - 1].end) orv::stop("block edits overlap");
  }
}

}  // namespace

std::string_view refusal_name(Refusal r) { return kRefusalNames[static_cast<size_t>(r)]; }
std::string_view refusal_notice_key(Refusal r) { return kRefusalKeys[static_cast<size_t>(r)]; }

std::string block_command_name(BlockCommand c) {
  if (c.kind == BlockCommandKind::Heading) return fmt::format("Heading({})", c.level);
  return std::string(kBlockNames[static_cast<size_t>(c.kind)]);
}

std::string block_command_action(BlockCommand c) {
  if (c.kind == BlockCommandKind::Heading) return fmt::format("zivu::Heading{}", c.level);
  return std::string(kBlockActions[static_cast<size_t>(c.kind)]);
}

std::string_view table_command_name(TableCommand c) { return kTableNames[static_cast<size_t>(c)]; }
std::string_view table_command_action(TableCommand c) { return kTableActions[static_cast<size_t>(c)]; }
std::string_view inline_format_name(InlineFormat f) { return kFormatNames[static_cast<size_t>(f)]; }
std::string_view inline_format_action(InlineFormat f) { return kFormatActions[static_cast<size_t>(f)]; }

// Adds up the length change of each edit that ends at or before p. With [2, 5) replaced by one
// byte, position 7 gets a shift of 1 - 3 = -2 and lands on 5, while 3 goes to 2. Position 2, the
// start of that range, stays where it is.
size_t map_through_edits(const std::vector<BlockEdit>& edits, size_t p) {
  long long shift = 0;
  size_t at = p;
  for (const BlockEdit& e : edits) {
    if (e.start < p && p < e.end) {
      at = e.start;
      // Edits before this one still shift the range's start.
      return static_cast<size_t>(static_cast<long long>(at) + shift);
    }
    // Signed arithmetic, because a replacement shorter than its range gives a negative shift.
    if (p >= e.end) shift += static_cast<long long>(e.text.size()) - static_cast<long long>(e.end - e.start);
  }
  return static_cast<size_t>(static_cast<long long>(at) + shift);
}

// The caret here is already a position in the edited text and is stored as given, unlike the two
// ends plan_edits_mapped takes, which are positions in the unedited text.
EditPlan plan_edits(std::vector<BlockEdit> edits, size_t caret) {
  sort_edits(edits);
  return EditPlan{std::move(edits), caret, caret};
}

EditPlan plan_edits_mapped(std::vector<BlockEdit> edits, size_t caret_start, size_t caret_end) {
  sort_edits(edits);
  // Both ends are mapped after the sort, which map_through_edits depends on, and before the edits
  // are moved into the plan.
  size_t s = map_through_edits(edits, caret_start);
  size_t e = map_through_edits(edits, caret_end);
  return EditPlan{std::move(edits), s, e};
}

std::string apply_plan(std::string_view text, const EditPlan& plan) {
  std::string out;
  size_t at = 0;
  for (const BlockEdit& e : plan.edits) {
    // Here at is the end of the previous edit in the unedited text; sorted, disjoint edits keep
    // e.start at or above it, so the subtraction does not wrap.
    out.append(text.substr(at, e.start - at));
    out += e.text;
    at = e.end;
  }
  // substr throws when its start lies past the end, so the position is capped.
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// Inverse ranges are positions in the edited text, hence the shift. For "abcdef" with [1, 3)
// replaced by "X" and "YZ" inserted at 4, the edited text is "aXdYZef" and the inverses turn [1,
// 2) into "bc" and [3, 5) into nothing. The result stays sorted, so apply_plan can take it
// directly.
std::vector<BlockEdit> inverse_edits(std::string_view original, const std::vector<BlockEdit>& edits) {
  std::vector<BlockEdit> out;
  long long shift = 0;
  for (const BlockEdit& e : edits) {
    size_t start = static_cast<size_t>(static_cast<long long>(e.start) + shift);
    out.push_back(BlockEdit{start, start + e.text.size(), std::string(original.substr(e.start, e.end - e.start))});
    shift += static_cast<long long>(e.text.size()) - static_cast<long long>(e.end - e.start);
  }
  return out;
}

std::pair<size_t, size_t> normalise_caret(std::string_view text, size_t start, size_t end) {
  auto fix = [&](size_t p) {
    // The bounds come first so that p - 1 and p are both valid indexes; in "a\r\nb" position 2
    // becomes 1.
    if (p > 0 && p < text.size() && text[p - 1] == '\r' && text[p] == '\n') return p - 1;
    return p;
  };
  return {fix(start), fix(end)};
}

}  // namespace orv_tavu_component::documents::document
