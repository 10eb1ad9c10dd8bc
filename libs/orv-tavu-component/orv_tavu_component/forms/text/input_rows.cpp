/*
 * Wraps a field's text one logical line at a time and, after an edit, wraps again only the lines
 * it touched. `InputRows::rows` looks up what it kept for the same width and style and hands it
 * back when nothing changed; otherwise it joins the old rows before the edit, newly wrapped ones,
 * and the old rows after it moved by the size change. If the fonts over the reused bytes differ,
 * the whole text is wrapped again. Row starts are ascending byte offsets, which the binary
 * searches depend on. Finished row vectors are const and shared, so an edit builds a new one and
 * leaves those already handed out alone.
 */
#include <orv_tavu_component/forms/text/input_rows.hpp>

#include <orv_tavu_component/forms/text/text_edit.hpp>

#include <orv_gui/text/text_measure.hpp>

#include <algorithm>

namespace orv_tavu_component::forms::text {

// The result is never empty: "" gives one empty line at 0, and "a\n" gives "a" at 0 and an empty
// line at 2. The views point into `s`, which must outlive them.
std::vector<std::pair<std::uint64_t, std::string_view>> logical_lines(std::string_view s) {
  std::vector<std::pair<std::uint64_t, std::string_view>> out;
  std::uint64_t start = 0;
  for (;;) {
    size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(start, s.substr(start));
      return out;
    }
    out.emplace_back(start, s.substr(start, nl - start));
    start = nl + 1;
  }
}

// The stretches must be in order and must not overlap, since the search goes by their ends. The
// run lengths add up to `to - from`: a bold stretch [2, 5) within [0, 8) gives runs of 2, 3 and 3
// bytes.
std::vector<orv_gui::TextRun> input_font_runs(const std::vector<InputStretch>& stretches, std::uint64_t from,
                                              std::uint64_t to, const orv_gui::TextStyle& base) {
  std::vector<orv_gui::TextRun> out;
  const orv_gui::FontSpec plain = orv_gui::font_for(base);
  auto add = [&](std::uint64_t len, orv_gui::FontSpec font) {
    if (len == 0) return;
    if (!out.empty() && out.back().font == font) out.back().len += static_cast<uint32_t>(len);
    else out.push_back(orv_gui::TextRun{static_cast<uint32_t>(len), std::move(font), std::nullopt});
  };
  std::uint64_t at = from;
  // The stretches are found by search: a long text is cut into thousands of lines.
  auto st = std::partition_point(stretches.begin(), stretches.end(), [&](const InputStretch& x) { return x.end <= from; });
  for (; st != stretches.end() && st->start < to; ++st) {
    // A stretch may reach over either end of the range, so it is cut to fit.
    std::uint64_t a = std::max(st->start, from), b = std::min(st->end, to);
    if (a >= b) continue;
    // Fills the gap since the last stretch with the base font; a gap of zero adds nothing.
    add(a - at, plain);
    orv_gui::FontSpec f = plain;
    if (st->style.font_weight) f.weight = *st->style.font_weight;
    if (st->style.italic) f.italic = *st->style.italic;
    add(b - a, std::move(f));
    at = b;
  }
  add(to - at, plain);
  if (out.empty()) out.push_back(orv_gui::TextRun{0, plain, std::nullopt});  // an empty line is shaped too
  return out;
}

// An offset at a row's end, where its line feed sits, still belongs to that row. For "ab\ncd", 2
// is in the first row, 3 in the second, and 6 gives null.
const InputRow* row_at(const std::vector<InputRow>& rows, std::uint64_t d) {
  // The first row that ends at or after d holds it, unless it starts after it.
  auto r = std::partition_point(rows.begin(), rows.end(), [&](const InputRow& x) { return x.start + x.length() < d; });
  return r != rows.end() && r->start <= d ? &*r : nullptr;
}

namespace {

// Each row's top, summed in order as the rows are walked.
void set_tops(std::vector<InputRow>& rows) {
  float top = 0;
  for (InputRow& r : rows) {
    r.top = top;
    top += r.height();
  }
}

// Appends the rows of the logical lines of drawn[from, to), which starts a line and ends one.
orv::Result<size_t> append_rows(std::vector<InputRow>& out, orv_gui::TextLayouts& layouts, std::string_view drawn,
                                std::uint64_t from, std::uint64_t to, const std::vector<InputStretch>& stretches,
                                const orv_gui::TextStyle& style, std::optional<float> width) {
  const float lh = style.line_height_px();
  size_t n = 0;
  for (auto [start, line] : logical_lines(drawn.substr(from, to - from))) {
    // `start` counts from the cut at `from`, while rows and stretches count from the start of the
    // whole text.
    const std::uint64_t at = from + start;
    auto runs = input_font_runs(stretches, at, at + line.size(), style);
    auto wrapped = layouts.wrap(line, runs, orv_gui::ShapeOptions{style.font_size, std::nullopt},
                                orv_gui::WrapOptions{width, lh, orv_gui::TextAlign::Left});
    // Rows appended so far stay in `out` on failure; both callers pass a local vector, so no
    // partial result is kept.
    if (!wrapped) return orv::fail(wrapped.error());
    out.push_back(InputRow{at, *wrapped});
    ++n;
  }
  return n;
}

}  // namespace

orv::Result<std::shared_ptr<const std::vector<InputRow>>> wrap_input_rows(orv_gui::TextLayouts& layouts,
                                                                          std::string_view drawn,
                                                                          const std::vector<InputStretch>& stretches,
                                                                          const orv_gui::TextStyle& style,
                                                                          std::optional<float> width) {
  auto rows = std::make_shared<std::vector<InputRow>>();
  ORV_TRY(append_rows(*rows, layouts, drawn, 0, drawn.size(), stretches, style, width));
  set_tops(*rows);
  return std::shared_ptr<const std::vector<InputRow>>(std::move(rows));
}

orv::Result<std::shared_ptr<const std::vector<InputRow>>> InputRows::rows(orv_gui::TextLayouts& layouts, std::string_view drawn,
                                                                          const std::vector<InputStretch>& stretches,
                                                                          const orv_gui::TextStyle& style,
                                                                          std::optional<float> width,
                                                                          std::optional<std::uint64_t> name) {
  // The text is not part of the key: an entry with other text is the base that the edit is worked
  // out against.
  auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.width == width && k.style == style; });
  auto count = [](auto from, auto to) {
    size_t n = 0;
    for (auto r = from; r != to; ++r) n += r->line->line_count();
    return n;
  };
  // Stores the result over the entry with the same width and style, or as a new one. It must come
  // last, because `before` and `old` below refer into the entry it replaces.
  auto keep = [&](std::shared_ptr<const std::vector<InputRow>> rows, size_t lines) {
    line_count_ = lines;
    Kept k{std::string(drawn), stretches, style, width, rows, lines, name};
    if (kept != kept_.end()) {
      *kept = std::move(k);
    } else {
      // Drops the entry that was added first, even if it was used recently.
      if (kept_.size() >= 4) kept_.erase(kept_.begin());
      kept_.push_back(std::move(k));
    }
    return rows;
  };
  if (kept == kept_.end() || !kept->rows || kept->rows->empty()) {
    auto rows = ORV_TRY(wrap_input_rows(layouts, drawn, stretches, style, width));
    wrapped_lines_ = rows->size();
    return keep(rows, count(rows->begin(), rows->end()));
  }
  const std::string_view before = kept->text;
  const std::vector<InputRow>& old = *kept->rows;
  // An equal name settles it without a look at the text. Otherwise the text and the stretches must
  // match, though only in weight and slant, the two fields that reach the font runs.
  if ((name && kept->name == name) || (before == drawn && kept->stretches.size() == stretches.size() &&
      std::equal(stretches.begin(), stretches.end(), kept->stretches.begin(), [](const InputStretch& a, const InputStretch& b) {
        return a.start == b.start && a.end == b.end && a.style.font_weight == b.style.font_weight &&
               a.style.italic == b.style.italic;
      }))) {
    wrapped_lines_ = 0;
    line_count_ = kept->lines;
    kept->name = name;
    return kept->rows;
  }
  // The edit: bytes [p, old_end) of the old text became [p, new_end) of the new one.
  const TextEdit edit = edit_between(before, drawn);
  const size_t p = edit.at;
  const std::uint64_t old_end = edit.old_end;
  // Signed, because the text may have become shorter.
  const auto shift = static_cast<std::int64_t>(drawn.size()) - static_cast<std::int64_t>(before.size());
  // Rows whose line and its line feed lie before the edit stay; rows that start after it (their
  // line feed before them unchanged too) move.
  auto first = std::partition_point(old.begin(), old.end(), [&](const InputRow& r) { return r.start + r.length() < p; });
  auto after = std::partition_point(first, old.end(), [&](const InputRow& r) { return r.start <= old_end; });
  const std::uint64_t from = first == old.end() ? before.size() : first->start;
  // The next kept row's new start less 1 is the line feed before it, so [from, to) ends where a
  // line ends. Inserting X at 4 in "ab\ncd\nef" gives from = 3 and to = 6 + 1 - 1 = 6, the line
  // "cXd".
  const std::uint64_t to = after == old.end() ? drawn.size()
                                               : static_cast<std::uint64_t>(static_cast<std::int64_t>(after->start) + shift - 1);
  // The kept rows keep their fonts only if the highlights gave their bytes the same ones.
  auto same_fonts = [&](std::uint64_t a, std::uint64_t b, std::int64_t by) {
    return input_font_runs(kept->stretches, a, b, style) ==
           input_font_runs(stretches, static_cast<std::uint64_t>(static_cast<std::int64_t>(a) + by),
                           static_cast<std::uint64_t>(static_cast<std::int64_t>(b) + by), style);
  };
  // The lines in between need no check, as they are wrapped again in either case.
  if (first == old.end() || !same_fonts(0, from, 0) ||
      (after != old.end() && !same_fonts(after->start, before.size(), shift))) {
    auto rows = ORV_TRY(wrap_input_rows(layouts, drawn, stretches, style, width));
    wrapped_lines_ = rows->size();
    return keep(rows, count(rows->begin(), rows->end()));
  }
  auto rows = std::make_shared<std::vector<InputRow>>();
  rows->reserve(old.size() + 16);
  rows->insert(rows->end(), old.begin(), first);
  wrapped_lines_ = ORV_TRY(append_rows(*rows, layouts, drawn, from, to, stretches, style, width));
  // Corrects the old total by the replaced rows instead of counting them all: if 100 lines lose a
  // row of 2 and gain one of 3, the total is 101.
  const size_t lines = kept->lines - count(first, after) + count(rows->end() - static_cast<std::ptrdiff_t>(wrapped_lines_), rows->end());
  // Moved rows reuse their wrap and get a new start alone.
  for (auto r = after; r != old.end(); ++r)
    rows->push_back(InputRow{static_cast<std::uint64_t>(static_cast<std::int64_t>(r->start) + shift), r->line});
  // Tops are summed anew for all rows, since a changed line may have become taller or shorter and
  // the moved rows carry no top yet.
  set_tops(*rows);
  return keep(std::move(rows), lines);
}

}  // namespace orv_tavu_component::forms::text
