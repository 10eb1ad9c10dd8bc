/*
 * Reads, writes and changes the look, a small value passed by copy. Loading goes from file bytes
 * to a JSON tree, refusing doubled keys on the way, and then to a checked Look; saving goes back
 * through look_json. An action takes a Look and returns the changed one, which keep_look logs and
 * writes. Width and font are indexes into the word tables here, so the tables, the numbers set in
 * apply_look_action and the measures in document_look must keep the same order.
 */
#include <orv_zivu/features/look.hpp>

#include <orv_files/save.hpp>

#include <orv_tavu_component/theme/theme.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <span>
#include <system_error>
#include <vector>

namespace orv_zivu::features {

namespace {

// These words are matched and written letter for letter in the file, so renaming one makes files
// that already hold it fail to load.
constexpr std::string_view kWidths[] = {"narrow", "medium", "wide"};
constexpr std::string_view kFonts[] = {"sans", "serif", "mono"};
constexpr std::string_view kWidthNames[] = {"Narrow", "Medium", "Wide"};
constexpr std::string_view kFontNames[] = {"Sans", "Serif", "Mono"};
// look_of reads by position, and the five-value array form uses the same order: index 0 is the
// focus flag, index 4 the size.
constexpr std::string_view kKeys[] = {"focus", "typewriter", "width", "font", "size"};

// The match is exact, case included: "wide" in kWidths gives 2, while "Wide" throws. load_look
// turns the exception into its error result.
template <size_t N>
std::uint8_t index_of(const std::string_view (&names)[N], const std::string& name, std::string_view what) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  throw std::invalid_argument(fmt::format("unknown {} \"{}\"", what, name));
}

// An index past the end gives the last word instead of reading outside the table: a width of 7
// comes out as "wide".
template <size_t N>
std::string_view name_of(const std::string_view (&names)[N], std::uint8_t i) {
  return names[std::min<size_t>(i, N - 1)];
}

// A key given twice anywhere in the text is refused, as the reader takes the last one silently.
nlohmann::json parse_refusing_doubles(const std::string& text) {
  // One set of keys for each object still open, the innermost last, so two different objects may
  // use the same key.
  std::vector<std::set<std::string>> seen;
  nlohmann::json::parser_callback_t cb = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) seen.emplace_back();
    else if (event == E::object_end && !seen.empty()) seen.pop_back();
    else if (event == E::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
      throw std::invalid_argument(fmt::format("duplicate field `{}`", parsed.get<std::string>()));
    // True keeps the parsed value in the tree; the callback only watches and never filters.
    return true;
  };
  return nlohmann::json::parse(text, cb);
}

Look look_of(const nlohmann::json& json) {
  // Both accepted forms fill the same five slots, which point into `json` and copy nothing, so the
  // checks below are written once.
  const nlohmann::json* values[5] = {};
  if (json.is_array()) {
    if (json.size() != 5) throw std::invalid_argument(fmt::format("a look holds 5 values, not {}", json.size()));
    for (size_t i = 0; i < 5; ++i) values[i] = &json[i];
  } else if (json.is_object()) {
    for (size_t i = 0; i < 5; ++i) {
      // Only the five known keys are looked up, so a further field in the object is ignored unless
      // it is doubled.
      auto it = json.find(std::string(kKeys[i]));
      if (it == json.end()) throw std::invalid_argument(fmt::format("missing field `{}`", kKeys[i]));
      values[i] = &*it;
    }
  } else {
    throw std::invalid_argument("a look is an object");
  }
  // Negative and fractional numbers fail the first test. Reading 64 bits before the comparison
  // lets 4294967296 be refused instead of wrapping to 0.
  if (!values[4]->is_number_unsigned() || values[4]->get<std::uint64_t>() > UINT32_MAX)
    throw std::invalid_argument("the size is not an unsigned 32-bit number");
  Look look;
  // The typed reads throw on another JSON type, so a 1 in place of true is refused, not converted.
  look.focus = values[0]->get<bool>();
  look.typewriter = values[1]->get<bool>();
  look.width = index_of(kWidths, values[2]->get<std::string>(), "width");
  look.font = index_of(kFonts, values[3]->get<std::string>(), "font");
  look.size = values[4]->get<std::uint32_t>();
  return look;
}

}  // namespace

std::string look_debug(const Look& look) {
  return fmt::format("Look {{ focus: {}, typewriter: {}, width: {}, font: {}, size: {} }}", look.focus, look.typewriter,
                     name_of(kWidthNames, look.width), name_of(kFontNames, look.font), look.size);
}

orv::Result<Look> load_look(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Taken first, since the status call below may change errno.
    const int err = errno;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still exists here and
    // gives an error, not the default look.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return Look{};
    return orv::fail_errno(err ? err : EIO, path.string());
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Syntax errors, wrong types and the refusals above all arrive as exceptions and become one kind
  // of error here. An empty file is not valid JSON, so it fails as well.
  try {
    return look_of(parse_refusing_doubles(text));
  } catch (const std::exception& e) {
    return orv::fail(orv::ErrorKind::InvalidData, "{}: {}", path.string(), e.what());
  }
}

std::string look_json(const Look& look) {
  // The ordered type keeps the keys as inserted; the plain one would sort them by name and put
  // font before typewriter.
  nlohmann::ordered_json json;
  json["focus"] = look.focus;
  json["typewriter"] = look.typewriter;
  json["width"] = std::string(name_of(kWidths, look.width));
  json["font"] = std::string(name_of(kFonts, look.font));
  json["size"] = look.size;
  return json.dump(2);
}

orv::Result<> save_look(const std::filesystem::path& path, const Look& look) {
  const std::string text = look_json(look);
  // A view into `text`, which has to stay alive until the write returns.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ORV_TRY(orv_files::save::write_file_atomically(path, bytes, 0));
  return {};
}

std::uint32_t larger_size(std::uint32_t size) {
  // The test comes before the addition because the sum could wrap: 4294967290 plus 10 would be 4
  // and end at 70, whereas this gives 200. A size of 195 goes to 205 and is held to 200.
  const std::uint32_t up = size > UINT32_MAX - kSizeStep ? UINT32_MAX : size + kSizeStep;
  return std::clamp(up, kSmallestSize, kLargestSize);
}

std::uint32_t smaller_size(std::uint32_t size) {
  // Sizes of 10 or less go to 0 instead of wrapping below it, and the clamp then lifts them to 70.
  // A size of 300 goes to 290 and is held to 200.
  return std::clamp(size > kSizeStep ? size - kSizeStep : 0u, kSmallestSize, kLargestSize);
}

Look apply_look_action(Look look, LookAction action) {
  switch (action) {
    case LookAction::Focus: look.focus = !look.focus; break;
    case LookAction::Typewriter: look.typewriter = !look.typewriter; break;
    case LookAction::Narrow: look.width = 0; break;
    case LookAction::Medium: look.width = 1; break;
    case LookAction::Wide: look.width = 2; break;
    case LookAction::Sans: look.font = 0; break;
    case LookAction::Serif: look.font = 1; break;
    case LookAction::Mono: look.font = 2; break;
    case LookAction::Larger: look.size = larger_size(look.size); break;
    case LookAction::Smaller: look.size = smaller_size(look.size); break;
    // Leaves before the clamp below, which 100 would pass unchanged.
    case LookAction::Actual: look.size = 100; return look;
  }
  look.size = std::clamp(look.size, kSmallestSize, kLargestSize);
  return look;
}

std::optional<NoticeRequest> keep_look(const std::filesystem::path& path, const Look& look) {
  orv::log_info(kLookTarget, "zivu: the look is now {}", look_debug(look));
  // An empty result from this function means the file was written.
  if (auto saved = save_look(path, look); !saved) {
    orv::log_error(kLookTarget, "zivu: the look did not save: {}", saved.error().text());
    return NoticeRequest{NoticeKind::Error, "office.error.engine", {{"error", saved.error().text()}}};
  }
  return std::nullopt;
}

orv_tavu_component::documents::model::DocumentLook document_look(const Look& look, std::string_view mono_family) {
  static constexpr float kMeasures[] = {36.0f, 48.0f, 64.0f};
  orv_tavu_component::documents::model::DocumentLook d;
  d.focus = look.focus;
  d.typewriter = look.typewriter;
  // The index is held to 2, as name_of does for the words, so a larger number lays out as wide.
  d.measure = kMeasures[std::min<size_t>(look.width, 2)];
  // Sans is the document's own face.
  if (look.font == 1) d.font = "DejaVu Serif";
  else if (look.font >= 2) d.font = std::string(mono_family);
  // 100 percent is a scale of 1. The size is not held to a range here: 250 read from the file
  // gives 2.5 until a look action brings it to 200.
  d.scale = static_cast<float>(look.size) / 100.0f;
  return d;
}

orv_tavu_component::documents::model::DocumentLook document_look(const Look& look) {
  // The temporary Theme lives to the end of this statement, and the called overload copies the
  // family into a string, so the result keeps no view of it.
  return document_look(look, orv_tavu_component::theme::Theme{}.code_font);
}

}  // namespace orv_zivu::features
