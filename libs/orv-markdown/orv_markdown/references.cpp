/*
 * Looks up HTML named character references in tables packed at compile time: one pairs names with
 * their texts, the other holds just the names that may stand without a semicolon. Both are
 * searched with find_sorted, where a result equal to size() means the name is absent.
 */
#include <orv_markdown/references.hpp>

#include <orv/packed_strings.hpp>


namespace orv_markdown {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

// Read at compile time only: the program holds the packed form below.
#include "named_references.inc"

// The array order sets the columns: the name is 0 and the text is 1, which named_reference reads.
constexpr auto kReferenceTexts = [](const NamedReference& r) { return std::array{r.name, r.text}; };
constexpr auto kReferences =
    orv::pack_strings<orv::packed_bytes(kNamedReferences, kReferenceTexts)>(kNamedReferences, kReferenceTexts);

constexpr auto kLegacyTexts = [](std::string_view name) { return std::array{name}; };
constexpr auto kLegacy = orv::pack_strings<orv::packed_bytes(kLegacyNames, kLegacyTexts)>(kLegacyNames, kLegacyTexts);

}  // namespace

std::optional<std::string_view> named_reference(std::string_view name) {
  const std::size_t row = kReferences.find_sorted(name);
  if (row == kReferences.size()) return std::nullopt;
  return kReferences.at(row, 1);
}

bool is_legacy_reference_name(std::string_view name) {
  return kLegacy.find_sorted(name) != kLegacy.size();
}

}  // namespace orv_markdown
