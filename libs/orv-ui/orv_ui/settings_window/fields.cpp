// The two text fields of the settings window: the shared author name and the tree application's
// Git program. Both act when an edit ends (Enter or the focus leaving), count their edits so that
// only the newest one writes and is shown, and do their writing in the background.
#include <orv_ui/settings_window/text_fields.hpp>
#include <orv_ui/settings_window/view.hpp>

#include <orv_ui/i18n/i18n.hpp>
#include <orv_ui/settings/settings.hpp>
#include <orv_ui/settings/store.hpp>

#include <orv/log.hpp>

#include <nlohmann/json.hpp>

namespace orv_ui::settings_window {

namespace {

bool ends_an_edit(TextInputEvent e) { return e == TextInputEvent::Submit || e == TextInputEvent::Blur; }

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

std::string field_text(const orv_gui::Entity<TextInput>& field, const orv_gui::App& cx) {
  return trimmed(field.read(cx).text());
}

orv_gui::Task<void> await_author_write(orv_gui::Task<bool> write, orv_gui::WeakEntity<SettingsView> view, std::string author,
                                       std::uint64_t generation, orv_gui::AsyncApp cx) {
  (void)co_await write;
  // A window closed meanwhile has nothing to remember the name in.
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) { v.author_stored(generation, std::move(author), c); });
}

orv_gui::Task<void> await_git_check(orv_gui::WeakEntity<SettingsView> view, std::string path, Counter counter,
                                    std::uint64_t generation, orv_gui::AsyncApp cx) {
  auto check = cx.background_spawn([path, counter, generation] { return check_and_store_git_path(path, counter, generation); });
  GitOutcome outcome = co_await check;
  (void)cx.update_entity(view, [&](SettingsView& v, orv_gui::Context<SettingsView>& c) {
    v.git_path_checked(generation, std::move(path), std::move(outcome), c);
  });
}

}  // namespace

void SettingsView::on_author_edited(TextInputEvent event, orv_gui::Context<SettingsView>& cx) {
  if (!ends_an_edit(event)) return;
  std::string author = field_text(author_field, cx);
  const std::uint64_t generation = author_generation->fetch_add(1) + 1;
  if (author == synced_author) return;
  auto write = settings::store_shared_setting("author", orv_platform::SettingsDocument(author),
                                              orv_platform::SaveGeneration{author_generation, generation}, cx);
  cx.spawn([write = std::move(write), author = std::move(author), generation](orv_gui::WeakEntity<SettingsView> self,
                                                                              orv_gui::AsyncApp a) mutable {
      return await_author_write(std::move(write), std::move(self), std::move(author), generation, a);
    }).detach();
}

void SettingsView::author_stored(std::uint64_t generation, std::string stored, orv_gui::Context<SettingsView>&) {
  if (author_generation->load() != generation) return;
  // Taken whether the write went through or not, so the same text is not written again.
  synced_author = std::move(stored);
}

void SettingsView::sync_author_field(orv_gui::Context<SettingsView>& cx) {
  const std::string current = settings::global_current_settings(cx).shared.author;
  if (current == synced_author) return;
  // Text the user typed and has not stored yet stays as it is.
  if (field_text(author_field, cx) != synced_author) return;
  set_text_input_value(author_field, current, cx);
  synced_author = current;
}

void SettingsView::on_git_path_edited(TextInputEvent event, orv_gui::Context<SettingsView>& cx) {
  if (!ends_an_edit(event) || !git_field) return;
  std::string path = field_text(*git_field, cx);
  const std::uint64_t generation = git_generation->fetch_add(1) + 1;
  if (auto stored = read_git_setting(); stored && *stored == path) {
    git_error.reset();
    cx.notify();
    return;
  }
  cx.spawn([path = std::move(path), counter = git_generation, generation](orv_gui::WeakEntity<SettingsView> self,
                                                                          orv_gui::AsyncApp a) mutable {
      return await_git_check(std::move(self), std::move(path), std::move(counter), generation, a);
    }).detach();
}

void SettingsView::git_path_checked(std::uint64_t generation, std::string path, GitOutcome outcome,
                                    orv_gui::Context<SettingsView>& cx) {
  if (git_generation->load() != generation) {
    orv::log_info(window_log_target, "settings: Git check {} was overtaken", generation);
    return;
  }
  switch (outcome.kind) {
    case GitOutcome::Kind::Stored:
      git_error.reset();
      break;
    case GitOutcome::Kind::Refused:
      orv::log_warn(window_log_target, "settings: Git setting refused: {}", outcome.message);
      git_error = *i18n::text(cx, "settings.git.bad", {{"path", path}, {"error", outcome.message}});
      break;
    case GitOutcome::Kind::NotSaved:
      // The program passed; only the file failed, so the line says the change was not saved.
      orv::log_warn(window_log_target, "settings: Git setting refused: {}", outcome.message);
      git_error = *i18n::text(cx, "settings.unsaved", {{"error", outcome.message}});
      break;
  }
  cx.notify();
}

}  // namespace orv_ui::settings_window
