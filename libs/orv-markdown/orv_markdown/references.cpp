#include <orv_markdown/references.hpp>

#include <orv/packed_strings.hpp>

#include <algorithm>
#include <ranges>

namespace orv_markdown {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

// Read at compile time only: the program holds the packed form below.
#include "named_references.inc"

constexpr auto kReferenceTexts = [](const NamedReference& r) { return std::array{r.name, r.text}; };
constexpr auto kReferences =
    orv::pack_strings<orv::packed_bytes(kNamedReferences, kReferenceTexts)>(kNamedReferences, kReferenceTexts);

constexpr auto kLegacyTexts = [](std::string_view name) { return std::array{name}; };
constexpr auto kLegacy = orv::pack_strings<orv::packed_bytes(kLegacyNames, kLegacyTexts)>(kLegacyNames, kLegacyTexts);

}  // namespace

std::optional<std::string_view> named_reference(std::string_view name) {
  const auto rows = std::views::iota(std::size_t{0}, kReferences.size());
  auto it = std::ranges::lower_bound(rows, name, {}, [](std::size_t i) { return kReferences.at(i, 0); });
  if (it == rows.end() || kReferences.at(*it, 0) != name) return std::nullopt;
  return kReferences.at(*it, 1);
}

bool is_legacy_reference_name(std::string_view name) {
  const auto rows = std::views::iota(std::size_t{0}, kLegacy.size());
  return std::ranges::binary_search(rows, name, {}, [](std::size_t i) { return kLegacy.at(i, 0); });
}

}  // namespace orv_markdown
