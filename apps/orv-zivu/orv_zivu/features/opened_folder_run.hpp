// Lists an opened folder in the UI framework: the walk on the background executor, its outcome
// stored on the foreground thread in the entity that asked, which is notified when it changed.
#pragma once

#include <orv_zivu/features/opened_folder.hpp>

#include <orv_gui/runtime.hpp>

#include <filesystem>
#include <utility>

namespace orv_zivu::features {

// `opened` and `recent` are the members of `owner` that hold the listing and the recent places;
// `actions(owner, cx)` gives the window's place actions (for the notices of a failure). Nothing
// cancels an earlier listing: the one that ends last is stored.
template <typename T, typename Actions>
void open_folder(T&, OpenedFolder T::*opened, RecentPlaces T::*recent, orv_gui::Context<T>& cx,
                 std::filesystem::path folder, Actions actions) {
  OpenedFolder::open_folder(folder);
  cx.spawn([folder = std::move(folder), opened, recent, actions](orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable
               -> orv_gui::Task<void> {
       auto work = app.background_spawn([folder] { return list_markdown_files(folder); });
       orv::Result<std::vector<std::string>> files = co_await std::move(work);
       (void)app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) {
         if ((me.*opened).listed(folder, std::move(files), me.*recent, actions(me, c))) c.notify();
       });
     })
      .detach();
}

}  // namespace orv_zivu::features
