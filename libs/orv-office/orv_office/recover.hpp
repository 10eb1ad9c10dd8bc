// The recovery index of a window: index.json lists the documents that have recovery points, so
// that they can be found after a crash. It is written whenever its entries change, one write at a
// time, and never read back by this program. Indexing is on only while the office holds an index.
#pragma once

#include <orv_office/deliver.hpp>
#include <orv_office/notice.hpp>
#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>

#include <orv/log.hpp>
#include <orv/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv_office {

inline constexpr std::string_view kRecoverTarget = "orv_office::recover";

// <folder>/recovery/index.json
std::filesystem::path index_path(const std::filesystem::path& folder);
// <folder>/recovery/<slot>: the folder of one slot's points.
std::filesystem::path slot_folder(const std::filesystem::path& folder, std::string_view slot);
// Removes the folder with everything in it; a folder that is not there counts as removed.
orv::Result<> remove_slot_folder(const std::filesystem::path& path);

// Local date and time "%Y-%m-%d %H:%M" in the system's time zone.
std::string point_time_text(std::int64_t seconds, std::uint32_t nanos);

// The compact JSON array of the open tabs' entries, then the recovered documents not yet adopted;
// text that JSON cannot carry (invalid UTF-8) fails.
orv::Result<std::string> index_content(const RecoveryIndex& index);

// Creates the index's folder and replaces index.json atomically; a background step.
orv::Result<> write_index_file(const std::filesystem::path& path, const std::string& content);

// Reports an index failure once per distinct text: the error log line and the failure toast
// "office.recovery.index". Dropped while indexing is off.
void recovery_index_notice(Office& office, std::string text, orv_gui::App& cx);

template <HasOffice D>
void save_recovery_index(D& desk, orv_gui::Context<D>& cx);

namespace detail {
template <HasOffice D>
orv_gui::Task<void> index_write_task(orv_gui::WeakEntity<D> desk, orv_gui::AsyncApp cx, std::filesystem::path path,
                                     std::string content) {
  auto step = cx.background_spawn([path, content = std::move(content)]() { return write_index_file(path, content); });
  orv::Result<> written = co_await step;
  auto delivered = update_desk_async(desk, cx, [&](D& d, orv_gui::Window&, orv_gui::Context<D>& c) {
    Office& office = d.office;
    if (office.recovery_index) office.recovery_index->writing = false;
    if (!written) {
      recovery_index_notice(office, written.error().text(), c);
    } else if (office.recovery_index) {
      office.recovery_index->last_failure.reset();
    }
    if (office.recovery_index && office.recovery_index->again) {
      office.recovery_index->again = false;
      save_recovery_index(d, c);
    }
  });
  // A window that went takes the outcome with it.
  if (!delivered) orv::log_info(kRecoverTarget, "recovery: an index write ended after its window: {}", delivered.error().text());
}
}  // namespace detail

// Inside an update of the `Desk`: asks for the index to be written. While a write runs, the ask
// is folded into one more write after it.
template <HasOffice D>
void save_recovery_index(D& desk, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  if (!office.recovery_index) return;
  RecoveryIndex& index = *office.recovery_index;
  if (index.writing) {
    index.again = true;
    return;
  }
  auto content = index_content(index);
  if (!content) {
    recovery_index_notice(office, content.error().text(), cx);
    return;
  }
  index.writing = true;
  cx.spawn([path = index_path(index.folder), content = std::move(*content)](orv_gui::WeakEntity<D> self,
                                                                            orv_gui::AsyncApp a) {
      return detail::index_write_task<D>(std::move(self), std::move(a), path, content);
    })
      .detach();
}

}  // namespace orv_office
