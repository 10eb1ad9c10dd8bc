// The tab's file on disk: the check for outside changes, the comparison with the disk, and the
// rename dialog.
#include <orv_zivu/desk/dialog_button.hpp>

#include <orv_zivu/view/zivu_view.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv_tavu_component/forms/input.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_files/save.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>

#include <fmt/format.h>

namespace orv_zivu::desk {

namespace kit = orv_tavu_component;
using kit::buttons::ButtonVariant;
using kit::overlays::dialog::Dialog;

const OutsideState& Desk::outside_state(TabId id) const {
  static const OutsideState kQuiet = outside::Quiet{};
  auto it = outside.find(id);
  return it == outside.end() ? kQuiet : it->second;
}

void Desk::check_disk(TabId id, orv_gui::Window&, Cx& cx) {
  OfficeTab* tab = office.find_tab(id);
  if (!tab || !tab->session.path() || !tab->view) return;
  const std::filesystem::path path = *tab->session.path();
  auto set = [&](OutsideState state) {
    outside[id] = std::move(state);
    cx.notify();
  };
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return set(outside::Deleted{});
  auto bytes = orv::read_file(path);
  if (!bytes) return set(outside::NotFollowed{bytes.error().text()});
  auto view = tab_view(*tab);
  std::string ours;
  {
    auto guard = view.read(cx).shared_text()->lock();
    ours = encode_text_file(guard.file(), guard.text());
  }
  if (*bytes == ours) return set(outside::Quiet{});
  auto file = decode_text_file(std::move(*bytes));
  if (!file) return set(outside::NotFollowed{file.error().text()});
  // An unchanged tab takes the disk's text; one with edits keeps them and says so.
  if (orv_office::tab_is_unsaved(*tab)) return set(outside::Changed{});
  view.update(cx, [&](view::ZivuView& v, view::ZivuView::Cx& vc) { v.replace_text(std::move(*file), vc); });
  if (auto stamp = orv_files::save::FileStamp::of(path)) tab->session.see_disk(*stamp);
  set(outside::Quiet{});
}

void Desk::check_disk_all(orv_gui::Window& w, Cx& cx) {
  std::vector<TabId> ids;
  for (const OfficeTab& t : office.tabs) ids.push_back(t.id);
  for (TabId id : ids) check_disk(id, w, cx);
}

void Desk::compare_with_disk(TabId id, orv_gui::Window& w, Cx& cx) {
  // Until the comparison dialog lands, the disk is read again and the banner follows what it finds.
  check_disk(id, w, cx);
}

void Desk::start_rename(orv_gui::Window& w, Cx& cx) {
  const OfficeTab* tab = office.current_tab();
  if (!tab) return;
  const std::string name = *tab->title;
  auto field = cx.new_entity<kit::forms::text::TextInput>(
      [&](orv_gui::Context<kit::forms::text::TextInput>& fc) { return kit::forms::text::TextInput(w, fc); });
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
  OfficeTab* tab = office.find_tab(rename_target);
  if (!tab) return;
  if (!tab->session.path()) return notice(desk_text(cx, "zivu.rename.untitled"), kBlocked, cx);
  if (tab->saving || tab->session.state() == orv_files::session::SessionState::Saving)
    return notice(desk_text(cx, "zivu.rename.saving"), kBlocked, cx);
  // The name is trimmed and checked again, so a rename stays in the file's folder.
  const auto first = wanted.find_first_not_of(" \t\r\n");
  const auto last = wanted.find_last_not_of(" \t\r\n");
  wanted = first == std::string::npos ? std::string() : wanted.substr(first, last - first + 1);
  if (auto hint = rename_hint(wanted)) return notice(desk_text(cx, *hint, {{"formats", "md, .markdown"}}), kBlocked, cx);
  const std::filesystem::path from = *tab->session.path();
  const std::filesystem::path to = from.parent_path() / wanted;
  if (to == from) return;
  std::error_code ec;
  if (std::filesystem::exists(to, ec))
    return notice(desk_text(cx, "office.error.engine", {{"error", fmt::format("{}: file exists", to.string())}}), kFailure, cx);
  std::filesystem::rename(from, to, ec);
  if (ec)
    return notice(desk_text(cx, "office.error.engine", {{"error", fmt::format("{}: {}", from.string(), ec.message())}}),
                  kFailure, cx);
  tab->session.set_path(to);
  if (tab->claim) {
    if (auto moved = office.sessions.rebind(*tab->claim, to); !moved)
      orv::log_warn(kDeskTarget, "zivu: the renamed file did not register: {}", moved.error().text());
  }
  tab->title = std::make_shared<const std::string>(wanted);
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

void Desk::disk_overlays(std::vector<orv_gui::AnyElement>& out, orv_gui::Window&, Cx& cx) {
  if (!rename_field) return;
  auto weak = cx.weak_entity();
  const std::string typed = rename_field->read(cx).text();
  std::optional<std::string_view> hint = rename_hint(typed);
  const kit::theme::Palette& p = kit::theme::Theme::global(cx).colors.palette;
  auto dismiss = desk_dismiss(weak, [](Desk& d, orv_gui::Window&, Cx& dc) {
    d.rename_field.reset();
    dc.notify();
  });
  orv_gui::Div body = orv_gui::div().id("zivu-rename-body").with_style([](orv_gui::StyleRefinement& s) {
    s.flex_direction = orv_gui::FlexDirection::Column;
    s.row_gap = orv_gui::rem(0.375f);
  });
  body = decltype(body)(std::move(body)
                            .child(orv_gui::text(desk_text(cx, "zivu.rename.name")).id("zivu-rename-label"))
                            .child(orv_gui::AnyElement(kit::forms::input::Input(*rename_field).invalid(hint.has_value()))));
  if (hint) {
    body = decltype(body)(std::move(body).child(orv_gui::text(desk_text(cx, *hint, {{"formats", "md, .markdown"}}))
                                                    .id("zivu-rename-hint")
                                                    .with_text_style([&](orv_gui::TextStyleRefinement& s) {
                                                      s.color = kit::theme::to_gui(p.danger);
                                                    })));
  }
  out.push_back(orv_gui::AnyElement(
      Dialog(orv_gui::ElementId("zivu-rename"), desk_text(cx, "zivu.rename"), dismiss)
          .focus_first(rename_field->read(cx).focus_handle())
          .child(orv_gui::AnyElement(std::move(body)))
          .button(desk_button("zivu-rename-apply", desk_text(cx, "zivu.rename.apply"), ButtonVariant::Primary, weak,
                              [](Desk& d, orv_gui::Window&, Cx& dc) { d.apply_rename(dc); }, !hint.has_value()))));
}

}  // namespace orv_zivu::desk
