/*
 * Keeps one window's tab strip and derives its labels from it. Tabs enter through push_tab and
 * leave through remove_tab, and both settle `current` in the same call; focus_tab refuses an id
 * that is not in the strip. Lookups search by id. The badge reads the current tab first and turns
 * to the running opens only when there is none.
 */
#include <orv_office/office.hpp>

#include <orv_ui/i18n/i18n.hpp>

#include <orv/stop.hpp>

#include <algorithm>

namespace orv_office {

using orv_files::session::SessionState;

std::string_view risk_name(Risk risk) {
  switch (risk) {
    case Risk::Macros: return "Macros";
    case Risk::Signed: return "Signed";
    case Risk::Repaired: return "Repaired";
  }
  // Reached only by a value outside the enumerators, which a cast can produce.
  return "Macros";
}

std::string_view close_scope_name(CloseScope scope) {
  switch (scope) {
    case CloseScope::Tab: return "Tab";
    case CloseScope::Window: return "Window";
    case CloseScope::Quit: return "Quit";
    case CloseScope::None: return "None";
  }
  return "None";
}

Office Office::make(WorkerLock worker_lock, std::filesystem::path work_root, orv_gui::App&) {
  Office office;
  office.worker_lock = std::move(worker_lock);
  office.work_root = std::move(work_root);
  return office;
}

OfficeTab* Office::find_tab(TabId id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const OfficeTab& t) { return t.id == id; });
  return it == tabs.end() ? nullptr : &*it;
}

// The cast lets both overloads share one search, which changes nothing; the pointer becomes const
// again on return.
const OfficeTab* Office::find_tab(TabId id) const { return const_cast<Office*>(this)->find_tab(id); }

OfficeTab* Office::current_tab() { return current ? find_tab(*current) : nullptr; }
const OfficeTab* Office::current_tab() const { return current ? find_tab(*current) : nullptr; }

void Office::push_tab(OfficeTab tab) {
  ORV_ASSERT(find_tab(tab.id) == nullptr, "tab ids are unique");
  current = tab.id;
  // Opens that overlap finish in any order; the strip keeps the order they were asked in.
  auto after = std::find_if(tabs.begin(), tabs.end(), [&](const OfficeTab& t) { return t.id > tab.id; });
  // With tabs 1, 2 and 5 open, tab 3 goes in before 5; without a larger id it goes to the end.
  // Insertion can move the other tabs, so pointers from find_tab must not be kept across it.
  tabs.insert(after, std::move(tab));
}

std::optional<OfficeTab> Office::remove_tab(TabId id) {
  auto it = std::find_if(tabs.begin(), tabs.end(), [&](const OfficeTab& t) { return t.id == id; });
  if (it == tabs.end()) return std::nullopt;
  // Moved out first, because erase overwrites or destroys this element.
  OfficeTab gone = std::move(*it);
  tabs.erase(it);
  // The last tab, not a neighbour, takes over: the strip's end is where the newest work is.
  if (current == id) current = tabs.empty() ? std::nullopt : std::optional<TabId>(tabs.back().id);
  return gone;
}

bool Office::focus_tab(TabId id) {
  if (find_tab(id) == nullptr) return false;
  current = id;
  return true;
}

bool tab_is_unsaved(const OfficeTab& tab) {
  if (!tab.view) orv::stop("a tab has its view");
  return tab.session.state() != SessionState::Saved || tab.edited;
}

// The order decides which badge wins: a risk hides saving, and the tab's own saving flag hides the
// session's state.
TabBadge tab_badge(const Office& office) {
  if (const OfficeTab* tab = office.current_tab()) {
    if (tab->risk) {
      switch (*tab->risk) {
        case Risk::Macros: return {"office.state.risk", {}};
        case Risk::Signed: return {"office.state.signed", {}};
        case Risk::Repaired: return {"office.state.repaired", {}};
      }
    }
    if (tab->saving) return {"office.state.saving", {}};
    switch (tab->session.state()) {
      case SessionState::Saving: return {"office.state.saving", {}};
      case SessionState::ExternalModified: return {"office.state.external", {}};
      case SessionState::SaveFailed: return {"office.state.failed", {}};
      case SessionState::Saved:
        if (!tab->edited) return {"office.state.saved", {}};
        // Saved on disk but edited since: leaves the switch for the dirty badge.
        break;
      default: break;
    }
    return {"office.state.dirty", {}};
  }
  // Running opens show only while no tab is current, and the first entry in the list gives the
  // name.
  if (!office.loading.empty()) {
    const auto& first = office.loading.front();
    return {"office.loading", first.name ? *first.name : std::string()};
  }
  return {};
}

std::string tab_badge_text(const Office& office, const orv_gui::App& cx) {
  TabBadge badge = tab_badge(office);
  if (badge.key.empty()) return {};
  if (badge.key == "office.loading") return *office_text(cx, badge.key, {{"name", badge.name}});
  return *office_text(cx, badge.key);
}

SharedString office_text(const orv_gui::App& cx, std::string_view key,
                         std::initializer_list<orv_tavu_component::i18n::Arg> args) {
  return orv_ui::i18n::text(cx, key, args);
}

}  // namespace orv_office
