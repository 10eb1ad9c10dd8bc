// Runs a picture request in the UI framework: the checks on the foreground, the copy on the
// background executor, and the references written on the foreground into the owner's document
// through a weak handle, dropped when the owner is gone.
#pragma once

#include <orv_zivu/features/pictures.hpp>

#include <orv_gui/runtime.hpp>

#include <chrono>
#include <utility>

namespace orv_zivu::features {

// `owner` is the document's view: `folder_of(owner)` gives its document folder now,
// `insert(owner, text, cx)` writes the references at the caret (false when the document refused),
// `notify(owner, notice, cx)` shows a notice. Returns at once; several requests may run together.
template <typename T, typename FolderOf, typename Insert, typename Notify>
void attach_pictures(T& owner, orv_gui::Context<T>& cx, PictureRequest request, std::uint8_t mode, FolderOf folder_of,
                     Insert insert, Notify notify) {
  AttachPlan plan = plan_attach(std::move(request), mode, folder_of(owner), std::chrono::system_clock::now());
  for (const NoticeRequest& n : plan.notices) notify(owner, n, cx);
  if (plan.items.empty()) return;
  cx.spawn([plan = std::move(plan), folder_of, insert, notify](orv_gui::WeakEntity<T> self, orv_gui::AsyncApp app) mutable
               -> orv_gui::Task<void> {
       auto items = std::move(plan.items);
       auto target = plan.target;
       auto work = app.background_spawn([items = std::move(items), target] { return copy_pictures(items, target); });
       orv::Result<std::vector<std::filesystem::path>> copied = co_await std::move(work);
       (void)app.update_entity(self, [&](T& me, orv_gui::Context<T>& c) {
         PictureOutcome outcome = settle_pictures(plan.folder, folder_of(me), copied);
         if (outcome.notice) notify(me, *outcome.notice, c);
         if (outcome.text && !insert(me, *outcome.text, c)) notify(me, pictures_refused(), c);
       });
     })
      .detach();
}

}  // namespace orv_zivu::features
