// The desk's command handlers: one document command on the active tab's document with its
// refusal shown as a notice, and the file, view, copy and look commands.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/format.h>

namespace orv_zivu::desk {

namespace document = orv_tavu_component::documents::document;
namespace model = orv_tavu_component::documents::model;

namespace {

std::string tr(const orv_gui::App& cx, std::string_view key, std::initializer_list<orv_ui::i18n::Arg> args = {}) {
  return *orv_ui::i18n::text(cx, key, args);
}

}  // namespace

std::string_view refusal_key(std::uint8_t code) {
  static constexpr std::string_view kKeys[] = {
      "zivu.table.none",      "zivu.table.kept",       "zivu.table.beyond",      "zivu.table.mixed",
      "zivu.table.edge",      "zivu.preview.read_only", "zivu.refused.code",     "zivu.refused.math",
      "zivu.refused.html",    "zivu.refused.front_matter", "zivu.refused.outside", "zivu.refused.table",
      "zivu.refused.no_image", "zivu.refused.present", "zivu.refused.across",    "zivu.refused.too_long",
      "zivu.refused.busy",    "zivu.refused.changed",  "zivu.refused.misread"};
  if (code >= std::size(kKeys)) orv::stop(fmt::format("refusal code {} has no notice", code));
  return kKeys[code];
}

std::uint8_t DocumentOp::run(model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& cx) const {
  switch (kind) {
    case Kind::Block: return d.block_command(block, cx);
    case Kind::Table: return d.table_command(table, cx);
    case Kind::Format: return d.format_command(format, cx);
    case Kind::InsertTable: return d.insert_table(cx);
  }
  return 20;
}

void Desk::run_document_command(const DocumentOp& op, Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  auto view = *tab->view;
  auto doc = view.read(cx).document();
  // 20 is no outcome: finding it after the update means the command never ran.
  std::uint8_t outcome = 20;
  doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
    outcome = op.run(d, dc);
  });
  if (outcome == 20) orv::stop("a document command gave no outcome");
  if (outcome == document::kDone) return;
  notify_refusal(outcome, cx);
}

void Desk::open_export(Cx& cx) {
  if (!office.current) return notify_no_document(cx);
  export_target = *office.current;
  export_format = 0;
  cx.notify();
}

void Desk::start_rename(orv_gui::Window& w, Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab) return;
  const std::string name = *tab->name;
  auto field = cx.new_entity<orv_tavu_component::forms::text::TextInput>(
      [&](orv_gui::Context<orv_tavu_component::forms::text::TextInput>& fc) {
        return orv_tavu_component::forms::text::TextInput(w, fc);
      });
  field.update(cx, [&](auto& f, auto& fc) { f.set_text(name, fc); });
  rename_field.reset();
  rename_target = tab->id;
  rename_field = field;
  cx.notify();
}

void Desk::apply_rename(Cx& cx) {
  if (!rename_field) return;
  std::string wanted = rename_field->read(cx).text();
  rename_field.reset();
  cx.notify();
  Tab* tab = office.find_tab(rename_target);
  if (!tab) return;
  if (!tab->path) return notice(tr(cx, "zivu.rename.untitled"), kBlocked, cx);
  if (tab->saving || tab->session == SessionState::Saving) return notice(tr(cx, "zivu.rename.saving"), kBlocked, cx);
  // The name is trimmed and checked again, so a rename stays in the file's folder.
  const auto first = wanted.find_first_not_of(" \t\r\n");
  const auto last = wanted.find_last_not_of(" \t\r\n");
  wanted = first == std::string::npos ? std::string() : wanted.substr(first, last - first + 1);
  if (auto hint = rename_hint(wanted))
    return notice(tr(cx, *hint, {{"formats", "md, .markdown"}}), kBlocked, cx);
  const std::filesystem::path to = tab->path->parent_path() / wanted;
  if (to == *tab->path) return;
  std::error_code ec;
  if (std::filesystem::exists(to, ec)) {
    return notice(tr(cx, "office.error.engine", {{"error", fmt::format("{}: file exists", to.string())}}), kFailure, cx);
  }
  std::filesystem::rename(*tab->path, to, ec);
  if (ec) {
    return notice(tr(cx, "office.error.engine", {{"error", fmt::format("{}: {}", tab->path->string(), ec.message())}}),
                  kFailure, cx);
  }
  opened_paths.erase(tab->path->string());
  tab->path = to;
  tab->name = std::make_shared<const std::string>(wanted);
  opened_paths[to.string()] = tab->id;
}

std::optional<std::string_view> rename_hint(std::string_view name) {
  const auto first = name.find_first_not_of(" \t\r\n\v\f");
  const auto last = name.find_last_not_of(" \t\r\n\v\f");
  std::string_view t = first == std::string_view::npos ? std::string_view() : name.substr(first, last - first + 1);
  if (t.empty() || t == "." || t == ".." || t.find('\0') != std::string_view::npos ||
      t.find('/') != std::string_view::npos || t.find('\\') != std::string_view::npos)
    return "zivu.rename.bad";
  const auto dot = t.rfind('.');
  std::string extension = dot == std::string_view::npos || dot == 0 ? std::string() : std::string(t.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != "md" && extension != "markdown") return "zivu.rename.format";
  return std::nullopt;
}

void Desk::check_disk(TabId id, Cx& cx) {
  Tab* tab = office.find_tab(id);
  if (!tab || !tab->path || !tab->view) return;
  std::error_code ec;
  if (!std::filesystem::exists(*tab->path, ec)) {
    tab->outside = outside::Deleted{};
    cx.notify();
    return;
  }
  auto bytes = orv::read_file(*tab->path);
  if (!bytes) {
    tab->outside = outside::NotFollowed{bytes.error().text()};
    cx.notify();
    return;
  }
  std::string loaded;
  {
    auto guard = tab->text->lock();
    loaded = guard.file().bytes;
  }
  if (*bytes == loaded) {
    tab->outside = outside::Quiet{};
    cx.notify();
    return;
  }
  auto file = decode_text_file(std::move(*bytes));
  if (!file) {
    tab->outside = outside::NotFollowed{file.error().text()};
    cx.notify();
    return;
  }
  // An unchanged tab takes the disk's text; one with edits keeps them and says so.
  if (!tab_dirty(*tab, cx)) {
    tab->view->update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.replace_text(std::move(*file), vc); });
    tab->saved_edits = tab->view->read(cx).edit_count();
    tab->outside = outside::Quiet{};
  } else {
    tab->outside = outside::Changed{};
  }
  cx.notify();
}

void Desk::check_disk_all(Cx& cx) {
  std::vector<TabId> ids;
  for (const Tab& t : office.tabs) ids.push_back(t.id);
  for (TabId id : ids) check_disk(id, cx);
}

void Desk::compare_with_disk(TabId id, Cx& cx) {
  // Until the comparison dialog lands, the disk is read again and the banner follows what it finds.
  check_disk(id, cx);
}

void Desk::copy_as(std::uint8_t kind, Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return notice(tr(cx, "command.blocked.no_document"), kBlocked, cx);
  const auto& doc = tab->view->read(cx).document().read(cx);
  std::string text = doc.selected_text(cx);
  if (text.empty()) text = doc.text(cx);
  orv_gui::ClipboardItem item;
  item.text = text;
  if (kind != 2) item.html = text;
  if (auto wrote = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !wrote)
    notice(tr(cx, "office.error.engine", {{"error", wrote.error().text()}}), kFailure, cx);
}

void Desk::copy_from_view(Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  orv_gui::ClipboardItem item;
  item.text = tab->view->read(cx).document().read(cx).selected_text(cx);
  if (auto wrote = orv_tavu_component::forms::text::field_clipboard(cx).write(item); !wrote)
    notice(tr(cx, "office.error.engine", {{"error", wrote.error().text()}}), kFailure, cx);
}

void Desk::paste_into_view(orv_gui::Window&, Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  if (tab->view->read(cx).mode() == view::kPreview) return notice(tr(cx, "zivu.preview.read_only"), kInfo, cx);
  auto item = orv_tavu_component::forms::text::field_clipboard(cx).read();
  if (!item || !item->text) return notice(tr(cx, "zivu.paste.none"), kInfo, cx);
  auto doc = tab->view->read(cx).document();
  doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
    d.insert_text(*item->text, dc);
  });
}

void Desk::find_command(Cx& cx) {
  if (!office.current_tab()) return notify_no_document(cx);
  orv::log_info(kDeskTarget, "zivu: the find layer is not built yet");
}

void Desk::print_command(Cx& cx) {
  if (!office.current_tab()) return notify_no_document(cx);
  orv::log_info(kDeskTarget, "zivu: printing is not built yet");
}

void Desk::set_view_mode(std::uint8_t mode, Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return;
  auto view = *tab->view;
  orv_gui::Window& w = *window;
  view.update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.set_mode(mode, w, vc); });
}

void Desk::toggle_source(Cx& cx) {
  const Tab* tab = office.current_tab();
  if (!tab || !tab->view) return notify_no_document(cx);
  const std::uint8_t now = tab->view->read(cx).mode();
  set_view_mode(now == view::kSource ? view::kVisual : view::kSource, cx);
}

void Desk::open_command(Cx& cx) {
  auto answer = orv_gui::open_panel(cx, orv_gui::OpenPanelOptions{true});
  cx.spawn([answer = std::move(answer)](orv_gui::WeakEntity<Desk> weak, orv_gui::AsyncApp a) mutable
           -> orv_gui::Task<void> {
    orv_gui::PanelAnswer got = co_await std::move(answer);
    auto done = a.update_entity(weak, [&](Desk& d, Desk::Cx& dc) { d.open_panel(got, dc); });
    if (!done) orv::log_info(kDeskTarget, "zivu: the window closed before the panel");
  }).detach();
}

void Desk::open_panel(const orv_gui::PanelAnswer& answer, Cx& cx) {
  switch (answer.kind) {
    case orv_gui::PanelAnswer::Kind::Failed:
      return notice(tr(cx, "office.error.panel", {{"error", answer.error}}), kFailure, cx);
    case orv_gui::PanelAnswer::Kind::Paths:
      for (const std::string& path : answer.paths) note_recent(path, cx);
      return;
    case orv_gui::PanelAnswer::Kind::Cancelled:
    case orv_gui::PanelAnswer::Kind::Dropped:
      orv::log_info(kDeskTarget, "zivu: the open panel was cancelled");
      return;
  }
}

void Desk::change_look(features::Look next, Cx& cx) {
  look = next;
  if (auto saved = features::save_look(look_path, look); !saved)
    notice(tr(cx, "office.error.engine", {{"error", saved.error().text()}}), kFailure, cx);
  const auto document_look = features::document_look(look);
  for (const Tab& t : office.tabs) {
    if (!t.view) continue;
    auto doc = t.view->read(cx).document();
    doc.update(cx, [&](model::MarkdownDocument& d, orv_gui::Context<model::MarkdownDocument>& dc) {
      d.set_look(document_look, dc);
    });
  }
  cx.notify();
}

}  // namespace orv_zivu::desk
