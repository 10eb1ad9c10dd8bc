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
    size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return tl::unexpected(std::string("a { without }"));
    std::string_view name = text.substr(open + 1, close - open - 1);
    auto arg = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.name == name; });
    if (arg == args.end()) return tl::unexpected(fmt::format("no argument {}", name));
    out += arg->value;
    text.remove_prefix(close + 1);
  }
}

I18n::I18n(std::string_view tag) : locale_(locale_for_tag(tag)) {}

I18n I18n::with_catalog(std::string_view tag, std::span<const Entry> entries) && {
  Catalog cat{locale_for_tag(tag).tag, {}};
  cat.texts.reserve(entries.size());
  for (const Entry& e : entries) cat.texts.emplace(e.key, e.text);
  if (cat.texts.size() < entries.size()) orv::stop(fmt::format("{} repeats a key", cat.tag));
  for (const Catalog& c : catalogs_) {
    if (c.tag == cat.tag) orv::stop(fmt::format("{} has a catalog", cat.tag));
  }
  if (!catalogs_.empty()) {
    const Catalog& first = catalogs_.front();
    std::vector<std::string_view> missing, extra;
    for (const auto& [key, _] : first.texts) {
      if (!cat.texts.contains(key)) missing.push_back(key);
    }
    for (const auto& [key, _] : cat.texts) {
      if (!first.texts.contains(key)) extra.push_back(key);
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
  if (locale.right_to_left) filled.insert(0, kRightToLeftMark);
  return std::make_shared<const std::string>(std::move(filled));
}

}  // namespace orv_tavu_component::i18n
