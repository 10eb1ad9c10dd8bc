/*
 * Stores the application's catalogues as sorted key lists and turns a key with its arguments into
 * finished text. `with_catalog` does the checking up front, so all held catalogues have the same
 * keys; `text` then picks the catalogue of the current locale, finds the key by binary search,
 * fills the placeholders and adds the direction mark. `tr` shares the last two steps.
 */
#include <orv_tavu_component/i18n/catalog.hpp>

#include <orv/stop.hpp>

#include <fmt/core.h>

#include <algorithm>

namespace orv_tavu_component::i18n {
namespace {

constexpr std::string_view kRightToLeftMark = "\u200F";

// ["a", "b"]: the keys in ascending byte order.
std::string quoted_list(std::vector<std::string_view> keys) {
  std::sort(keys.begin(), keys.end());
  std::string out = "[";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    out += keys[i];
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace

// With n = "3", "Open {n}" gives "Open " from the text before the brace, then "3", and the empty
// rest ends the loop.
tl::expected<std::string, std::string> fill_placeholders(std::string_view text, Args args) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    size_t open = text.find('{');
    if (open == std::string_view::npos) {
      out += text;
      return out;
    }
    out += text.substr(0, open);
    // The search starts after the opening brace, so a } standing before it is copied as plain
    // text.
    size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return tl::unexpected(std::string("a { without }"));
    std::string_view name = text.substr(open + 1, close - open - 1);
    auto arg = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.name == name; });
    if (arg == args.end()) return tl::unexpected(fmt::format("no argument {}", name));
    out += arg->value;
    // Moves past the closing brace in the source only, so braces inside an inserted value are
    // never read as placeholders.
    text.remove_prefix(close + 1);
  }
}

I18n::I18n(std::string_view tag) : locale_(locale_for_tag(tag)) {}

Texts::Texts(std::span<const Entry> entries) {
  rows_.reserve(entries.size());
  for (const Entry& e : entries) rows_.emplace_back(e.key, e.text);
  // Sorting lets `find` halve its range and puts repeated keys side by side, where `repeats_a_key`
  // looks for them.
  std::stable_sort(rows_.begin(), rows_.end(), [](const value_type& a, const value_type& b) { return a.first < b.first; });
}

Texts::const_iterator Texts::find(std::string_view key) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), key, [](const value_type& r, std::string_view k) { return r.first < k; });
  // `lower_bound` gives the first key not below the wanted one, which may be a different key or
  // the end.
  return it != rows_.end() && it->first == key ? it : rows_.end();
}

bool Texts::repeats_a_key() const {
  return std::adjacent_find(rows_.begin(), rows_.end(), [](const value_type& a, const value_type& b) {
           return a.first == b.first;
         }) != rows_.end();
}

I18n I18n::with_catalog(std::string_view tag, std::span<const Entry> entries) && {
  // Takes the tag from the locale record, whose text is static; the caller's view may not live as
  // long as the catalogue.
  Catalog cat{locale_for_tag(tag).tag, Texts(entries)};
  if (cat.texts.repeats_a_key()) orv::stop(fmt::format("{} repeats a key", cat.tag));
  for (const Catalog& c : catalogs_) {
    if (c.tag == cat.tag) orv::stop(fmt::format("{} has a catalog", cat.tag));
  }
  if (!catalogs_.empty()) {
    // Comparing with the first is enough, as each later one had to match it to get in.
    const Catalog& first = catalogs_.front();
    // Both key lists are sorted: one walk down the two finds what either lacks.
    std::vector<std::string_view> missing, extra;
    auto a = first.texts.begin(), b = cat.texts.begin();
    while (a != first.texts.end() || b != cat.texts.end()) {
      // With keys a, b in the first and b, c in the new one: a is missing, b advances both, c is
      // extra.
      if (b == cat.texts.end() || (a != first.texts.end() && a->first < b->first)) {
        missing.push_back((a++)->first);
      } else if (a == first.texts.end() || b->first < a->first) {
        extra.push_back((b++)->first);
      } else {
        ++a;
        ++b;
      }
    }
    if (!missing.empty()) orv::stop(fmt::format("{} misses {} from {}", cat.tag, quoted_list(missing), first.tag));
    if (!extra.empty()) orv::stop(fmt::format("{} has {}, which {} lacks", cat.tag, quoted_list(extra), first.tag));
  }
  catalogs_.push_back(std::move(cat));
  return std::move(*this);
}

const Catalog* I18n::current_catalog() const {
  for (const Catalog& c : catalogs_) {
    if (c.tag == locale_.tag) return &c;
  }
  return nullptr;
}

SharedText I18n::text(std::string_view key, Args args) const {
  const Catalog* cat = current_catalog();
  if (!cat) orv::stop(fmt::format("no catalog for {}", locale_.tag));
  auto it = cat->texts.find(key);
  if (it == cat->texts.end()) orv::stop(fmt::format("no message {} in {}", key, locale_.tag));
  auto filled = fill_placeholders(it->second, args);
  if (!filled) orv::stop(fmt::format("{} in {}: {}", key, locale_.tag, filled.error()));
  return finish_text(locale_, std::move(*filled));
}

SharedText finish_text(const Locale& locale, std::string filled) {
  // Done after filling, so the mark leads even when the text starts with an argument.
  if (locale.right_to_left) filled.insert(0, kRightToLeftMark);
  return std::make_shared<const std::string>(std::move(filled));
}

}  // namespace orv_tavu_component::i18n
