#include <orv_markdown/references.hpp>

#include <algorithm>

namespace orv_markdown {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

#include "named_references.inc"

}  // namespace

std::optional<std::string_view> named_reference(std::string_view name) {
  auto it = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
                             [](const NamedReference& r, std::string_view n) { return r.name < n; });
  if (it == std::end(kNamedReferences) || it->name != name) return std::nullopt;
  return it->text;
}

bool is_legacy_reference_name(std::string_view name) {
  return std::binary_search(std::begin(kLegacyNames), std::end(kLegacyNames), name);
}

}  // namespace orv_markdown
