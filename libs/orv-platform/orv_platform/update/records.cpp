/*
 * Turns the JSON text of the latest-release answer and of the manifest into Latest and Manifest
 * values. Each public reader parses the whole text into a tree, then gives read_record a table
 * that pairs a key with a closure storing that field in a local result. Nested assets go through
 * read_record again with tables of their own. The first error ends the read, so a caller gets a
 * complete result or none.
 */
#include <orv_platform/update/records.hpp>

#include <orv_platform/update/json_tree.hpp>

#include <fmt/core.h>

#include <array>
#include <functional>

namespace orv_platform::update {

namespace {

using json::Kind;
using json::Value;

// One record's fields in table order, each with the reader that stores it.
struct Field {
  // A view, so the key must outlive the table; the tables here use string literals.
  std::string_view key;
  std::function<orv::Result<>(const Value&)> read;
};

// A record is an object with each field once, or an array holding exactly its fields in order.
orv::Result<> read_record(const Value& v, std::string_view record, const std::vector<Field>& fields) {
  // The array form matches by position alone, which makes the table order part of the format: for
  // the manifest, ["1.2.3", {}] reads as version and then assets.
  if (v.kind == Kind::Array) {
    if (v.items.size() != fields.size()) {
      return orv::fail(json::error_at(v, fmt::format("{} needs {} values, not {}", record, fields.size(), v.items.size())));
    }
    for (size_t i = 0; i < fields.size(); ++i) ORV_TRY(fields[i].read(v.items[i]));
    return {};
  }
  if (v.kind != Kind::Object) {
    return orv::fail(json::error_at(v, fmt::format("{} must be an object, not {}", record, json::kind_name(v.kind))));
  }
  std::vector<bool> seen(fields.size(), false);
  for (const auto& [key, member] : v.members) {
    // A key that matches no table entry falls through this loop unread, so unknown fields are
    // accepted, even repeated ones.
    for (size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      // Tested before the read, so a second value never overwrites the first.
      if (seen[i]) return orv::fail(json::error_at(member, fmt::format("the field {} of {} is repeated", key, record)));
      seen[i] = true;
      ORV_TRY(fields[i].read(member));
    }
  }
  // With several fields absent, the first in table order is the one named, at the place of the
  // whole record.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i]) return orv::fail(json::error_at(v, fmt::format("{} has no field {}", record, fields[i].key)));
  }
  return {};
}

// The closure holds a reference to out and a view of key, so both must live until the read is
// over. On a wrong kind out stays as it was.
std::function<orv::Result<>(const Value&)> text_into(std::string& out, std::string_view key) {
  return [&out, key](const Value& v) -> orv::Result<> {
    if (v.kind != Kind::String) {
      return orv::fail(json::error_at(v, fmt::format("the field {} must be a string, not {}", key, json::kind_name(v.kind))));
    }
    out = v.text;
    return {};
  };
}

orv::Result<Latest::Asset> read_release_asset(const Value& v) {
  Latest::Asset a;
  ORV_TRY(read_record(v, "a release asset", {{"name", text_into(a.name, "name")},
                                              {"browser_download_url", text_into(a.browser_download_url, "browser_download_url")}}));
  return a;
}

orv::Result<Manifest::Asset> read_manifest_asset(const Value& v) {
  Manifest::Asset a;
  ORV_TRY(read_record(v, "a manifest asset", {{"url", text_into(a.url, "url")}, {"sha256", text_into(a.sha256, "sha256")}}));
  return a;
}

}  // namespace

std::string platform_key() { return fmt::format("{}-{}", "linux", "x86_64"); }

std::string manifest_file_name(std::string_view program) { return fmt::format("{}.json", program); }

orv::Result<Latest> read_latest(std::string_view text) {
  Value doc = ORV_TRY(json::parse(text));
  Latest latest;
  ORV_TRY(read_record(doc, "the latest release",
                      {{"tag_name", text_into(latest.tag_name, "tag_name")},
                       {"assets", [&](const Value& v) -> orv::Result<> {
                          if (v.kind != Kind::Array) {
                            return orv::fail(json::error_at(v, fmt::format("the field assets must be an array, not {}", json::kind_name(v.kind))));
                          }
                          // Keeps the document's order; one bad element fails the whole release.
                          for (const Value& item : v.items) latest.assets.push_back(ORV_TRY(read_release_asset(item)));
                          return {};
                        }}}));
  return latest;
}

orv::Result<Manifest> read_manifest(std::string_view text) {
  Value doc = ORV_TRY(json::parse(text));
  Manifest manifest;
  ORV_TRY(read_record(doc, "the manifest",
                      {{"version", [&](const Value& v) -> orv::Result<> {
                          std::string s;
                          ORV_TRY(text_into(s, "version")(v));
                          auto parsed = parse_version(s);
                          // The version parser knows only the text, so its message is wrapped
                          // again with the value's line and column.
                          if (!parsed) return orv::fail(json::error_at(v, parsed.error().message()));
                          manifest.version = *parsed;
                          return {};
                        }},
                       {"assets", [&](const Value& v) -> orv::Result<> {
                          // Platform names are data, not fixed fields, so the members are walked
                          // here instead of through read_record.
                          if (v.kind != Kind::Object) {
                            return orv::fail(json::error_at(v, fmt::format("the field assets must be an object, not {}", json::kind_name(v.kind))));
                          }
                          // A platform named twice keeps the entry read last.
                          for (const auto& [key, item] : v.members) manifest.assets[key] = ORV_TRY(read_manifest_asset(item));
                          return {};
                        }}}));
  return manifest;
}

}  // namespace orv_platform::update
