// The catalogue holder: the current locale and the per-locale catalogues the application adds,
// with the strict lookup and the placeholder filling every lookup shares.
#pragma once

#include <orv_tavu_component/i18n/locale.hpp>

#include <tl/expected.hpp>

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv_tavu_component::i18n {

// One named argument; names are matched byte for byte, values inserted unchanged.
struct Arg {
  std::string_view name;
  std::string_view value;
};
using Args = std::span<const Arg>;

// A catalogue entry. The holder keeps the views, so the texts must outlive it (static data).
struct Entry {
  std::string_view key;
  std::string_view text;
};

using SharedText = std::shared_ptr<const std::string>;

// "{name}" becomes the value of the first argument of that name; the error is "a { without }"
// or "no argument {name}". There is no escape for a brace.
tl::expected<std::string, std::string> fill_placeholders(std::string_view text, Args args);

// A catalogue's keys in ascending byte order, each with its text: two allocations for the
// whole catalogue where a hash map made one per key, at every start.
class Texts {
 public:
  using value_type = std::pair<std::string_view, std::string_view>;
  using const_iterator = std::vector<value_type>::const_iterator;

  Texts() = default;
  // Sorted here; a repeated key is kept, for the holder to find with `repeats_a_key`.
  explicit Texts(std::span<const Entry> entries);

  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  std::size_t size() const { return rows_.size(); }
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != end(); }
  bool repeats_a_key() const;

 private:
  std::vector<value_type> rows_;
};

struct Catalog {
  std::string_view tag;
  Texts texts;
};

class I18n {
 public:
  // The locale of `tag` (an unknown tag stops the program) and no catalogues.
  explicit I18n(std::string_view tag);

  // Adds the catalogue of `tag`; stops the program on a repeated key, a second catalogue for the
  // tag, or a key set that differs from the first catalogue's.
  [[nodiscard]] I18n with_catalog(std::string_view tag, std::span<const Entry> entries) &&;

  // The strict lookup: a missing catalogue, key or argument stops the program.
  SharedText text(std::string_view key, Args args = {}) const;
  SharedText text(std::string_view key, std::initializer_list<Arg> args) const {
    return text(key, Args(args.begin(), args.size()));
  }

  const Locale& locale() const { return locale_; }
  const std::vector<Catalog>& catalogs() const { return catalogs_; }
  // The catalogue of the current locale's tag, or null.
  const Catalog* current_catalog() const;

 private:
  std::vector<Catalog> catalogs_;
  Locale locale_;
};

// U+200F in front of the text when the locale is written right to left.
SharedText finish_text(const Locale& locale, std::string filled);

}  // namespace orv_tavu_component::i18n
