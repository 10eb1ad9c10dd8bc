/*
 * Turns the in-memory recovery index into JSON text and puts it on disk. A save takes its text
 * from index_content inside the desk's update, so write_index_file works in the background on a
 * finished string and does not touch the live index. Failures of both steps come back as results
 * and end in recovery_index_notice.
 */
#include <orv_office/recover.hpp>

#include <orv_files/save.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <nlohmann/json.hpp>

#include <ctime>
#include <system_error>

namespace orv_office {

namespace stdfs = std::filesystem;

stdfs::path index_path(const stdfs::path& folder) { return folder / "recovery" / "index.json"; }

stdfs::path slot_folder(const stdfs::path& folder, std::string_view slot) { return folder / "recovery" / slot; }

// Removal is not undone on failure, so an error can leave the folder partly emptied.
orv::Result<> remove_slot_folder(const stdfs::path& path) {
  std::error_code ec;
  stdfs::remove_all(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return orv::fail(orv::Error::from_errno(ec.value(), path.string()));
  return {};
}

// The nanoseconds play no part at minute precision; second 0 in a UTC zone gives "1970-01-01
// 00:00".
std::string point_time_text(std::int64_t seconds, std::uint32_t) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return std::string(buf, n);
}

namespace {
nlohmann::ordered_json entry_json(const RecoveryIndexEntry& e) {
  nlohmann::ordered_json j;
  j["slot"] = e.slot;
  j["name"] = e.name;
  j["format"] = e.format;
  j["sealed"] = e.sealed;
  j["held"] = e.held;
  return j;
}
}  // namespace

orv::Result<std::string> index_content(const RecoveryIndex& index) {
  auto list = nlohmann::ordered_json::array();
  // The entries sit in an unordered map, so the order of open tabs in the array carries no
  // meaning.
  for (const auto& [id, entry] : index.entries) list.push_back(entry_json(entry));
  for (const auto& doc : index.recovered) list.push_back(entry_json(doc.entry));
  std::string out;
  out.reserve(128);
  try {
    // By default dump throws on invalid UTF-8; the catch turns that into a result for the caller.
    out = list.dump();
  } catch (const nlohmann::json::exception& e) {
    return orv::fail(orv::ErrorKind::Other, "{}", e.what());
  }
  return out;
}

orv::Result<> write_index_file(const stdfs::path& path, const std::string& content) {
  if (!path.has_parent_path()) orv::stop("the index has a folder");
  std::error_code ec;
  stdfs::create_directories(path.parent_path(), ec);
  if (ec) return orv::fail(orv::Error::from_errno(ec.value(), path.parent_path().string()));
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  auto written = orv_files::save::write_file_atomically(path, bytes, 0);
  if (!written) return orv::fail(std::move(written).error());
  return {};
}

void recovery_index_notice(Office& office, std::string text, orv_gui::App& cx) {
  if (!office.recovery_index) return;
  auto& last = office.recovery_index->last_failure;
  // The text is remembered until a write succeeds, so failures A, A, B, A give three notices.
  if (last && *last == text) return;
  orv::log_error(kRecoverTarget, "recovery: the index is not saved: {}", text);
  last = text;
  show_notice(office, office_text(cx, "office.recovery.index", {{"error", text}}), NoticeKind::Failure, cx);
}

}  // namespace orv_office
