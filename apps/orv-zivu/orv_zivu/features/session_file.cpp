/*
 * Turns the bytes of a saved session into a list of tabs and back. parse_session builds a JSON
 * tree with parse_strict, then wraps each record in Fields, so that the same readers serve objects
 * and arrays, and those readers throw a Complaint at the first wrong value. parse_session catches
 * that and the JSON library's own exceptions and returns them as an error, so one bad tab fails
 * the whole read. session_json writes its keys in the order kept_of lists them. The checks at the
 * end decide whether a text can stand as a single folder entry.
 */
#include <fmt/core.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <orv/utf8.hpp>
#include <orv_zivu/features/session_file.hpp>
#include <set>
#include <stdexcept>
#include <utility>

namespace orv_zivu::features {
namespace {

namespace stdfs = std::filesystem;
using Json = nlohmann::json;

// A name longer than this cannot be one entry of a folder.
constexpr size_t kNameMax = 255;

// A type of its own lets parse_session catch these failures alone, while an unrelated
// std::runtime_error passes through.
struct Complaint : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void complain(std::string text) { throw Complaint(std::move(text)); }

// The fields of one record, by key from an object or by position from an array.
class Fields {
 public:
  Fields(const Json& j, std::string what, std::initializer_list<std::string_view> keys)
      : what_(std::move(what)) {
    if (j.is_array()) {
      if (j.size() > keys.size())
        complain(fmt::format("{}: {} values where at most {} belong", what_, j.size(), keys.size()));
      size_t i = 0;
      for (std::string_view k : keys) {
        if (i < j.size()) by_key_.emplace_back(k, &j[i]);
        ++i;
      }
    } else if (j.is_object()) {
      for (std::string_view k : keys)
        if (auto it = j.find(std::string(k)); it != j.end()) by_key_.emplace_back(k, &*it);
    } else {
      complain(fmt::format("{}: a record is an object or an array, not {}", what_, j.type_name()));
    }
  }

  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : by_key_)
      if (k == key) return v;
    return nullptr;
  }
  const Json& need(std::string_view key) const {
    if (const Json* v = get(key)) return *v;
    complain(fmt::format("{}: \"{}\" is missing", what_, key));
  }
  const std::string& what() const { return what_; }

 private:
  std::string what_;
  // Holds views and pointers, not copies: the key texts and the Json given to the constructor must
  // outlive this object, and that Json must not change meanwhile.
  std::vector<std::pair<std::string_view, const Json*>> by_key_;
};

std::string text_of(const Json& v, const std::string& what, std::string_view key) {
  if (!v.is_string()) complain(fmt::format("{}: \"{}\" is {}, not a string", what, key, v.type_name()));
  return v.get<std::string>();
}

std::uint64_t number_of(const Json& v, const std::string& what, std::string_view key) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The parser stores plain non-negative whole numbers as unsigned; -0 is kept as signed and
  // passes here as 0. Fractions such as 1.0 and numbers beyond 64 bits are held as floating point
  // and fall to the complaint.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  complain(fmt::format("{}: \"{}\" is not an unsigned whole number", what, key));
}

Place place_of(const Json& j, const std::string& what) {
  Fields f(j, what + ".place", {"line", "column", "top"});
  Place p;
  p.line = number_of(f.need("line"), f.what(), "line");
  if (const Json* c = f.get("column")) p.column = number_of(*c, f.what(), "column");
  if (const Json* t = f.get("top")) p.top = number_of(*t, f.what(), "top");
  return p;
}

KeptMode mode_of(const Json& v, const std::string& what) {
  std::string word = text_of(v, what, "mode");
  // Compares with the words kept_mode_word writes, so reading and writing agree; a new mode has to
  // join this list too.
  for (KeptMode m : {KeptMode::Visual, KeptMode::Source, KeptMode::Preview})
    if (word == kept_mode_word(m)) return m;
  complain(fmt::format("{}: \"mode\" is {}, not visual, source or preview", what, word));
}

Kept kept_of(const Json& j, size_t index) {
  // Messages count from 1: index 0 fails as "tab 1", its place as "tab 1.place". As "slot" is
  // required and comes last, a tab given as an array needs all five values, with null for no path
  // or no place.
  Fields f(j, fmt::format("tab {}", index + 1), {"path", "name", "mode", "place", "slot"});
  Kept k;
  if (const Json* p = f.get("path"); p && !p->is_null()) k.path = stdfs::path(text_of(*p, f.what(), "path"));
  k.name = text_of(f.need("name"), f.what(), "name");
  k.mode = mode_of(f.need("mode"), f.what());
  if (const Json* p = f.get("place"); p && !p->is_null()) k.place = place_of(*p, f.what());
  k.slot = text_of(f.need("slot"), f.what(), "slot");
  return k;
}

// Parses with every object's keys checked for repeats, which the plain reader lets pass.
Json parse_strict(std::string_view bytes) {
  // One set of keys for each object still open, innermost last, so the same key in two different
  // tabs is no repeat.
  std::vector<std::set<std::string>> open;
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second)
          complain(fmt::format("the key \"{}\" is given twice", parsed.get<std::string>()));
        break;
      default:
        break;
    }
    // True keeps the value. A repeated key leaves by the exception instead, which passes through
    // Json::parse to parse_session.
    return true;
  };
  return Json::parse(bytes.begin(), bytes.end(), check);
}

// The JSON writer throws on text that is not UTF-8, so names and slots are mended here and the tab
// is kept. Paths do not go through this, since a changed path would name another file.
std::string lossy(const std::string& text) { return orv::is_valid_utf8(text) ? text : orv::lossy_utf8(text); }

}  // namespace

std::string_view kept_mode_word(KeptMode mode) {
  switch (mode) {
    case KeptMode::Visual:
      return "visual";
    case KeptMode::Source:
      return "source";
    case KeptMode::Preview:
      return "preview";
  }
  // Reached only by a value outside the enumerators; it still yields a word that mode_of accepts.
  return "visual";
}

orv::Result<Saved> parse_session(std::string_view bytes) {
  try {
    Json j = parse_strict(bytes);
    Fields f(j, "the session", {"tabs"});
    const Json& tabs = f.need("tabs");
    if (!tabs.is_array()) complain(fmt::format("the session: \"tabs\" is {}, not an array", tabs.type_name()));
    Saved saved;
    saved.tabs.reserve(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) saved.tabs.push_back(kept_of(tabs[i], i));
    return saved;
  } catch (const Complaint& c) {
    return orv::fail(orv::ErrorKind::Other, "{}", c.what());
  } catch (const Json::exception& e) {
    return orv::fail(orv::ErrorKind::Other, "{}", e.what());
  }
}

std::string session_json(const Saved& saved) {
  nlohmann::ordered_json tabs = nlohmann::ordered_json::array();
  for (const Kept& k : saved.tabs) {
    if (k.path && !orv::is_valid_utf8(k.path->native())) continue;
    nlohmann::ordered_json t;
    t["path"] = k.path ? nlohmann::ordered_json(k.path->native()) : nlohmann::ordered_json(nullptr);
    t["name"] = lossy(k.name);
    t["mode"] = kept_mode_word(k.mode);
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    if (k.place)
      t["place"] = {{"line", k.place->line}, {"column", k.place->column}, {"top", k.place->top}};
    else
      t["place"] = nullptr;
    t["slot"] = lossy(k.slot);
    tabs.push_back(std::move(t));
  }
  nlohmann::ordered_json j;
  j["tabs"] = std::move(tabs);
  return j.dump(2);
}

bool plain_component(std::string_view text) {
  // The size is in bytes, so a name with accented letters reaches the limit with fewer characters.
  if (text.empty() || text == "." || text == ".." || text.size() > kNameMax) return false;
  return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

std::string safe_document_name(std::string_view name) {
  return plain_component(name) ? std::string(name) : std::string("untitled.md");
}

}  // namespace orv_zivu::features
