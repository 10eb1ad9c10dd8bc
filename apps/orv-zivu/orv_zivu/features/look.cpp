#include <orv_zivu/features/look.hpp>

#include <orv/file_io.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace orv_zivu::features {

namespace {

constexpr std::string_view kWidths[] = {"narrow", "medium", "wide"};
constexpr std::string_view kFonts[] = {"sans", "serif", "mono"};

template <size_t N>
std::optional<std::uint8_t> index_of(const std::string_view (&names)[N], const std::string& name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

}  // namespace

orv::Result<Look> load_look(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return Look{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return orv::fail(orv::ErrorKind::Other, "{}: cannot be read", path.string());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return orv::fail(orv::ErrorKind::InvalidData, "{}: not a look", path.string());
  Look look;
  try {
    look.focus = json.value("focus", false);
    look.typewriter = json.value("typewriter", false);
    auto width = index_of(kWidths, json.value("width", std::string("medium")));
    auto font = index_of(kFonts, json.value("font", std::string("sans")));
    if (!width || !font) return orv::fail(orv::ErrorKind::InvalidData, "{}: not a look", path.string());
    look.width = *width;
    look.font = *font;
    look.size = std::clamp<std::uint32_t>(json.value("size", 100u), kSmallestSize, kLargestSize);
  } catch (const nlohmann::json::exception&) {
    return orv::fail(orv::ErrorKind::InvalidData, "{}: not a look", path.string());
  }
  return look;
}

orv::Result<> save_look(const std::filesystem::path& path, const Look& look) {
  nlohmann::ordered_json json;
  json["focus"] = look.focus;
  json["typewriter"] = look.typewriter;
  json["width"] = std::string(kWidths[std::min<size_t>(look.width, 2)]);
  json["font"] = std::string(kFonts[std::min<size_t>(look.font, 2)]);
  json["size"] = look.size;
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return orv::fail(orv::ErrorKind::Other, "{}: cannot be written", temporary.string());
    out << json.dump(2) << '\n';
    if (!out) return orv::fail(orv::ErrorKind::Other, "{}: cannot be written", temporary.string());
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) return orv::fail(orv::ErrorKind::Other, "{}: {}", path.string(), ec.message());
  return {};
}

std::uint32_t larger_size(std::uint32_t size) { return std::clamp(size + kSizeStep, kSmallestSize, kLargestSize); }

std::uint32_t smaller_size(std::uint32_t size) {
  return std::clamp(size > kSizeStep ? size - kSizeStep : 0u, kSmallestSize, kLargestSize);
}

orv_tavu_component::documents::model::DocumentLook document_look(const Look& look) {
  static constexpr float kMeasures[] = {36.0f, 46.0f, 60.0f};
  // Sans is the document's own face; the other two are faces the editor always has.
  static constexpr std::string_view kFamilies[] = {"", "DejaVu Serif", "JetBrains Mono"};
  orv_tavu_component::documents::model::DocumentLook d;
  d.focus = look.focus;
  d.typewriter = look.typewriter;
  d.measure = kMeasures[std::min<size_t>(look.width, 2)];
  if (look.font > 0) d.font = std::string(kFamilies[std::min<size_t>(look.font, 2)]);
  d.scale = static_cast<float>(look.size) / 100.0f;
  return d;
}

}  // namespace orv_zivu::features
