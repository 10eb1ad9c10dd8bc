/*
 * Turns the string and number entries of the print dialog's answer into a PrintPlan.
 * read_portal_print_settings drives the work: it fetches each entry through the typed getters,
 * which separate an absent entry (a default, where there is one) from one of the wrong type or
 * with unusable text (an error). Page ranges and the n-up layout have small parsers of their own.
 * Everything here is a plain function of its arguments, and a plan is returned only once every
 * entry it reads has passed.
 */
#include <orv_platform/print/plan.hpp>

#include <orv/text.hpp>

#include <fmt/core.h>

#include <charconv>
#include <cmath>

namespace orv_platform::print {

namespace {

using orv::ErrorKind;

// A decimal unsigned 32-bit number with an optional leading "+".
orv::Result<std::uint32_t> read_u32(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // This must come before the parse: on an empty view from_chars fails, and the error branch below
  // would then read s[0], which does not exist.
  if (s.empty()) return orv::fail(ErrorKind::InvalidInput, "a number without digits");
  std::uint32_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec == std::errc::result_out_of_range) return orv::fail(ErrorKind::InvalidInput, "a number above 4294967295");
  if (ec != std::errc{} || end != s.data() + s.size()) {
    // When no digit could be read, the first character is to blame ("-5" names the minus);
    // otherwise it is the one where parsing stopped ("12x" names the x).
    char bad = ec != std::errc{} ? s[0] : *end;
    return orv::fail(ErrorKind::InvalidInput, "a number holds the character {}", bad);
  }
  return n;
}

// Parses the whole text or fails. from_chars ignores the locale, so the decimal separator is a
// point, and it accepts "inf" and "nan", so the caller has to check for a finite value itself.
orv::Result<double> read_decimal(std::string_view s) {
  // A leading "+" reads as the dialog wrote it; from_chars alone would refuse it.
  if (s.starts_with('+') && s.size() > 1 && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return orv::fail(ErrorKind::InvalidInput, "a number without digits");
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc{} || end != s.data() + s.size()) return orv::fail(ErrorKind::InvalidInput, "not a decimal number");
  return d;
}

}  // namespace

// An absent key gives an empty optional, while a key holding something other than a string is an
// error. The flag and count getters build on this distinction to apply their defaults.
orv::Result<std::optional<std::string>> print_setting_text(const PortalDict& settings, std::string_view key) {
  auto it = settings.find(std::string(key));
  if (it == settings.end()) return std::optional<std::string>{};
  if (auto* text = std::get_if<std::string>(&it->second)) return std::optional<std::string>(*text);
  return orv::fail(ErrorKind::InvalidData, "the print setting {} is no text", key);
}

// Only the exact words "true" and "false" count; "True" or "1" is an error and does not fall back.
orv::Result<bool> print_setting_flag(const PortalDict& settings, std::string_view key, bool fallback) {
  auto text = ORV_TRY(print_setting_text(settings, key));
  if (!text) return fallback;
  if (*text == "true") return true;
  if (*text == "false") return false;
  return orv::fail(ErrorKind::InvalidData, "the print setting {} is {}", key, *text);
}

// An absent entry means 1 and a zero is refused, so callers can rely on a count of at least 1.
orv::Result<std::uint32_t> print_setting_count(const PortalDict& settings, std::string_view key) {
  auto text = ORV_TRY(print_setting_text(settings, key));
  if (!text) return 1u;
  auto n = read_u32(orv::trim_white_space(*text));
  if (!n) return orv::fail(std::move(n).error().context(fmt::format("the print setting {} is {}", key, *text)));
  if (*n == 0) return orv::fail(ErrorKind::InvalidData, "the print setting {} is zero", key);
  return *n;
}

// The text is two direction pairs, the first being the way neighbouring pages run. "lrtb" fills
// rows from the left, starting at the top; "btrl" fills columns from the bottom, starting at the
// right.
orv::Result<NupLayout> parse_nup_layout(std::string_view text) {
  auto unknown = [&] { return orv::fail(ErrorKind::InvalidData, "the n-up layout {} is unknown", text); };
  if (text.size() != 4) return unknown();
  auto axis = [](std::string_view two) { return two == "lr" || two == "rl" ? 'h' : two == "tb" || two == "bt" ? 'v' : '?'; };
  char first = axis(text.substr(0, 2)), second = axis(text.substr(2, 2));
  // One pair must be horizontal and the other vertical: "lrrl" names the same axis twice and
  // leaves the other undefined.
  if (first == '?' || second == '?' || first == second) return unknown();
  NupLayout layout;
  layout.rows_first = first == 'h';
  layout.right_to_left = text.substr(0, 2) == "rl" || text.substr(2, 2) == "rl";
  layout.bottom_to_top = text.substr(0, 2) == "bt" || text.substr(2, 2) == "bt";
  return layout;
}

orv::Result<double> page_setup_number(const PortalDict& page_setup, std::string_view key) {
  auto it = page_setup.find(std::string(key));
  if (it == page_setup.end()) return orv::fail(ErrorKind::InvalidData, "the page setup gives no {}", key);
  auto* mm = std::get_if<double>(&it->second);
  if (!mm) return orv::fail(ErrorKind::InvalidData, "the page setup's {} is no number", key);
  return mm_to_points(*mm);
}

// Reads a comma-separated list, keeping the ranges in the order given without sorting or merging
// them. "0-2,5" gives 0 to 2 and 5 to 5; "3--1" gives 3 to the document's end.
orv::Result<std::vector<PageRange>> parse_page_ranges(std::string_view text) {
  std::vector<PageRange> ranges;
  auto number = [&](std::string_view s) -> orv::Result<std::uint32_t> {
    auto n = read_u32(s);
    if (!n) return orv::fail(std::move(n).error().context(fmt::format("the page range {} is unreadable", text)));
    return n;
  };
  // Without a further comma, start ends up one past the size, which stops the loop. The <= lets an
  // empty text or a trailing comma yield one last empty piece, which is skipped.
  for (size_t start = 0; start <= text.size();) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = orv::trim_white_space(text.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty()) continue;
    PageRange r;
    // The split is at the first dash, so in "3--1" the second dash stays with the end and reads as
    // "-1". A leading dash leaves the first number empty, which is an error.
    if (auto dash = piece.find('-'); dash != std::string_view::npos) {
      r.first = ORV_TRY(number(orv::trim_white_space(piece.substr(0, dash))));
      std::string_view end = orv::trim_white_space(piece.substr(dash + 1));
      r.last = end == "-1" ? to_the_end : ORV_TRY(number(end));
    } else {
      r.first = r.last = ORV_TRY(number(piece));
    }
    if (r.first > r.last) return orv::fail(ErrorKind::InvalidData, "the page range {} runs backwards", text);
    ranges.push_back(r);
  }
  // Text of nothing but commas and spaces lands here, since an empty list would otherwise pass for
  // a choice of pages.
  if (ranges.empty()) return orv::fail(ErrorKind::InvalidData, "the page ranges are empty");
  return ranges;
}

orv::Result<PrintPlan> read_portal_print_settings(const PortalDict& settings, const PortalDict& page_setup) {
  PrintPlan plan;
  std::string pages = ORV_TRY(print_setting_text(settings, "print-pages")).value_or("all");
  if (pages == "ranges") {
    auto text = ORV_TRY(print_setting_text(settings, "page-ranges"));
    // The ranges are required only once "print-pages" asks for them; when all pages are chosen,
    // page_ranges stays unset and a "page-ranges" entry is not read.
    if (!text) return orv::fail(ErrorKind::InvalidData, "the print dialog gave no page ranges");
    plan.page_ranges = ORV_TRY(parse_page_ranges(*text));
  } else if (pages != "all") {
    return orv::fail(ErrorKind::Unsupported, "the print dialog chose the {} pages; Orv offers none", pages);
  }

  std::string set = ORV_TRY(print_setting_text(settings, "page-set")).value_or("all");
  // The value is checked even when it is not put into the plan below, so an unknown page set is
  // always refused.
  PageSet page_set = PageSet::All;
  if (set == "even") page_set = PageSet::Even;
  else if (set == "odd") page_set = PageSet::Odd;
  else if (set != "all") return orv::fail(ErrorKind::InvalidData, "the print dialog chose the page set {}", set);
  // Only a dialog that prints to a file or a command leaves the page set to us.
  if (settings.count("output-uri") || settings.count("lpr-commandline")) plan.page_set = page_set;

  if (auto scale = ORV_TRY(print_setting_text(settings, "scale"))) {
    auto percent = read_decimal(orv::trim_white_space(*scale));
    if (!percent) return orv::fail(std::move(percent).error().context(fmt::format("the print setting scale is {}", *scale)));
    plan.scale = *percent / 100;
  }
  // Catches the "inf" and "nan" that read_decimal lets through as well as zero and negative
  // scales. A setting of "50" has become 0.5 by now, so the message multiplies it back into
  // percent.
  if (!std::isfinite(plan.scale) || plan.scale <= 0) {
    return orv::fail(ErrorKind::InvalidData, "the print dialog chose a scale of {}%", plan.scale * 100);
  }

  plan.layout = ORV_TRY(parse_nup_layout(ORV_TRY(print_setting_text(settings, "number-up-layout")).value_or("lrtb")));

  double width = ORV_TRY(page_setup_number(page_setup, "Width"));
  double height = ORV_TRY(page_setup_number(page_setup, "Height"));
  auto orientation = page_setup.find("Orientation");
  if (orientation == page_setup.end()) return orv::fail(ErrorKind::InvalidData, "the page setup gives no orientation");
  auto* turn = std::get_if<std::string>(&orientation->second);
  if (!turn) return orv::fail(ErrorKind::InvalidData, "the page setup's orientation is no text");
  bool across = false;
  if (*turn == "landscape" || *turn == "reverse-landscape") across = true;
  else if (*turn != "portrait" && *turn != "reverse-portrait") {
    return orv::fail(ErrorKind::InvalidData, "the page setup's orientation is {}", *turn);
  }
  // Width and Height describe the paper before it is turned, so landscape swaps them: a sheet of
  // 210 by 297 mm becomes 297 wide and 210 high, in points.
  plan.sheet_width = across ? height : width;
  plan.sheet_height = across ? width : height;
  plan.upside_down = turn->starts_with("reverse-");

  plan.reverse = ORV_TRY(print_setting_flag(settings, "reverse", false));
  plan.copies = ORV_TRY(print_setting_count(settings, "n-copies"));
  plan.collate = ORV_TRY(print_setting_flag(settings, "collate", true));
  plan.number_up = ORV_TRY(print_setting_count(settings, "number-up"));
  return plan;
}

}  // namespace orv_platform::print
