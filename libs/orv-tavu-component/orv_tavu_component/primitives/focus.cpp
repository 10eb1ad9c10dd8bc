/*
 * Moves keyboard focus within a window and keeps a list of the overlays that have taken it.
 * Entering an overlay records the previous focus, then focuses the overlay's own handle; leaving
 * removes the record and restores that focus. Records refer to overlays weakly, so one that is
 * dropped without leaving shows up as a dead record. The root scope's focus-lost listener follows
 * such records back to an earlier focus and falls back to its own handle.
 */
#include <orv_tavu_component/primitives/focus.hpp>

#include <orv_tavu_component/actions.hpp>

#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_tavu_component::primitives {
namespace {

using orv_gui::App;
using orv_gui::FocusHandle;
using orv_gui::Window;

template <typename F>
decltype(auto) with_takeover_list(App& cx, F&& f) {
  return cx.update_default_global<TakeoverList>([&](TakeoverList& l, App&) { return f(l.records); });
}

// Tells only whether the takeover entity still exists; its `closed` flag is not looked at. `leave`
// removes the record, so a closed overlay does not depend on this test.
bool is_live(const TakenFocus& r) { return r.takeover.upgrade().has_value(); }

// A handle that was never saved and one whose target is gone both come out as none, so callers
// need a single check.
std::optional<FocusHandle> upgrade(const std::optional<orv_gui::WeakFocusHandle>& w) {
  return w ? w->upgrade() : std::nullopt;
}

// The window-lifetime state of the root scope: the window's focus-lost listener.
struct RootState {
  // Doubles as the mark that the listener is installed: while it is set, later frames do not
  // register another.
  std::shared_ptr<void> focus_lost;
};

}  // namespace

FocusScope::FocusScope(FocusHandle handle) : handle_(std::move(handle)) {}

FocusScope&& FocusScope::trap() && {
  trap_ = true;
  return std::move(*this);
}
FocusScope&& FocusScope::root() && {
  root_ = true;
  return std::move(*this);
}
FocusScope&& FocusScope::id(orv_gui::ElementId id) && {
  orv_gui::Div d = std::move(container_).id(std::move(id));
  container_ = std::move(d);
  return std::move(*this);
}
// The result goes through a local before it is assigned back, so a setter that returns a reference
// to `container_` itself cannot lead to a self-move.
FocusScope&& FocusScope::child(orv_gui::AnyElement e) && {
  orv_gui::Div d = std::move(container_).child(std::move(e));
  container_ = std::move(d);
  return std::move(*this);
}

// The walk moves the window's real focus at each step, because `contains_focused` tests the
// current focus. Without `trap` a single step is all. With it, stops outside are passed over: with
// A and B inside and X and Y outside, going forwards from B visits X and Y and returns on A.
void FocusScope::cycle(const FocusHandle& scope, bool trap, FocusDirection direction, Window& window, App&) {
  orv_gui::WindowInput& in = window.input();
  auto step = [&] { return direction == FocusDirection::Forwards ? in.focus_next() : in.focus_prev(); };
  if (!trap) {
    step();
    return;
  }
  const std::optional<FocusHandle> start = in.focused();
  // The first stop reached without success. The walk may start on a handle that is no tab stop,
  // such as the scope's own, and would then never meet `start` again; meeting this one twice ends
  // the loop instead.
  std::optional<FocusHandle> first_seen;
  for (;;) {
    step();
    const std::optional<FocusHandle> now = in.focused();
    const bool inside = now && in.contains_focused(scope);
    // Tested before the end conditions, so a scope with a single stop succeeds when the walk comes
    // round to the stop it started from, with no warning.
    if (inside && !(*now == scope)) return;
    const bool back_at_start = (now && start && *now == *start) || (!now && !start);
    if ((!now && !inside) || back_at_start || (now && first_seen && *now == *first_seen)) {
      orv::log_warn(focus_log_target, "focus scope: trap holds no tab stop; focus stays");
      if (start) in.focus(*start);
      return;
    }
    if (!first_seen) first_seen = now;
  }
}

orv_gui::LayoutId FocusScope::request_layout(orv_gui::ElementContext& cx) {
  if (root_) {
    Window& window = cx.window();
    FocusHandle handle = handle_;
    cx.with_id("focus-root", [&] {
      RootState& state = cx.element_state<RootState>(orv_gui::StateLifetime::Window, [] { return RootState{}; });
      // Registered once per window-lifetime state, so the listener keeps the handle captured on
      // that first layout.
      if (!state.focus_lost) {
        state.focus_lost = window.input().on_focus_lost([&window, handle](App& app) {
          // Reclaiming comes first because the root handle is only the fallback for when no
          // vanished overlay left a usable focus.
          if (auto back = Root::reclaim(window, app)) {
            orv::log_info(focus_log_target, "focus: an overlay left unclosed; focus goes back");
            window.input().focus(*back);
          } else {
            orv::log_info(focus_log_target, "focus: its element left the tree; the root takes it");
            window.input().focus(handle);
          }
        });
      }
    });
  }
  const bool trap = trap_;
  FocusHandle handle = handle_;
  auto run = [trap, handle](FocusDirection d) {
    return [trap, handle, d](const auto&, orv_gui::EventContext& e) {
      // Only the innermost scope around the focus answers.
      if (!e.window || !e.app) return;
      FocusScope::cycle(handle, trap, d, *e.window, *e.app);
    };
  };
  // The container is moved into the built tree here, so its id, children and style have to be set
  // before layout.
  built_ = std::move(container_)
               .key_context("OrvFocus")
               .track_focus(handle_)
               .on_action<actions::focus::FocusNext>(run(FocusDirection::Forwards))
               .on_action<actions::focus::FocusPrev>(run(FocusDirection::Backwards));
  return built_.request_layout(cx);
}

orv_gui::Entity<Takeover> Takeover::enter(orv_gui::ElementContext& cx, const orv_gui::ElementId& overlay_id) {
  App& app = cx.app();
  Window& window = cx.window();
  struct Held {
    orv_gui::Entity<Takeover> takeover;
  };
  orv_gui::Entity<Takeover> t = cx.with_id(overlay_id, [&] {
    return cx.with_id("takeover", [&] {
      // Frame lifetime ties the takeover to the overlay being drawn. The listener and the record
      // hold weak handles only, since a strong one there would keep the entity alive and `reclaim`
      // would never see it as gone.
      return cx.element_state<Held>(orv_gui::StateLifetime::Frame, [&] {
                 auto made = app.new_entity<Takeover>([](orv_gui::Context<Takeover>&) { return Takeover{}; });
                 orv_gui::WeakEntity<Takeover> weak = made.downgrade();
                 auto token = window.input().on_focus_lost([&window, weak](App& a) {
                   auto strong = weak.upgrade();
                   // Once `leave` has set `closed`, this listener must not pull focus back into
                   // the overlay.
                   if (!strong || strong->read(a).closed) return;
                   orv::log_info(focus_log_target, "focus: its element left the tree; the overlay takes it back");
                   window.input().focus(strong->read(a).handle);
                 });
                 made.update(app, [&](Takeover& tk, orv_gui::Context<Takeover>&) { tk.focus_lost = std::move(token); });
                 return Held{std::move(made)};
               })
          .takeover;
    });
  });
  // Later frames stop here. Running the rest again would add a second record and save the
  // overlay's own focus over the one to restore.
  if (t.read(app).entered) return t;
  // Read before `own` is focused below; afterwards it would name the overlay itself. The search
  // through the records also relies on the old focus still being in place.
  std::optional<FocusHandle> saved = window.input().focused();
  const FocusHandle own = t.read(app).handle;
  with_takeover_list(app, [&](std::vector<TakenFocus>& records) {
    std::optional<FocusHandle> from;
    for (const TakenFocus& r : records)
      if (r.window == window.id() && saved && window.input().contains_focused(r.handle)) from = r.handle;
    records.push_back(
        TakenFocus{t.downgrade(), saved ? std::optional(saved->downgrade()) : std::nullopt, window.id(), own, from});
  });
  window.input().focus(own);
  t.update(app, [&](Takeover& tk, orv_gui::Context<Takeover>&) {
    tk.saved = saved ? std::optional(saved->downgrade()) : std::nullopt;
    tk.entered = true;
  });
  return t;
}

void Takeover::leave(const orv_gui::Entity<Takeover>& takeover, Window& window, App& cx) {
  with_takeover_list(cx, [&](std::vector<TakenFocus>& records) {
    // A record whose takeover is already gone fails the upgrade and stays in the list for
    // `reclaim`.
    std::erase_if(records, [&](const TakenFocus& r) {
      auto s = r.takeover.upgrade();
      return s && s->entity_id() == takeover.entity_id();
    });
  });
  std::optional<FocusHandle> saved;
  takeover.update(cx, [&](Takeover& tk, orv_gui::Context<Takeover>&) {
    // Set before focus moves, so the overlay's own listener already sees it as closed.
    tk.closed = true;
    saved = upgrade(tk.saved);
  });
  if (saved) {
    window.input().focus(*saved);
    orv::log_info(focus_log_target, "focus: handed back after an overlay");
  } else {
    orv::log_info(focus_log_target, "focus: overlay closed, nothing was focused before");
  }
}

std::optional<FocusHandle> Root::reclaim(Window& window, App& cx) {
  std::vector<TakenFocus> dead = with_takeover_list(cx, [&](std::vector<TakenFocus>& records) {
    std::vector<TakenFocus> live, gone;
    for (TakenFocus& r : records) (is_live(r) ? live : gone).push_back(std::move(r));
    records = std::move(live);
    return gone;
  });
  std::erase_if(dead, [&](const TakenFocus& r) { return r.window != window.id(); });
  if (dead.empty()) return std::nullopt;
  // An overlay opened from inside another one that is gone too: go on to what that one saved.
  // Inside means its own handle had the focus, or the focus lay in its content.
  auto dead_with = [&](const FocusHandle& h) {
    return std::find_if(dead.begin(), dead.end(), [&](const TakenFocus& r) { return r.handle == h; });
  };
  // Starts from the overlay entered last. If B was opened from A and A from a field F, and both
  // vanish, B's saved handle leads to A's record, whose saved F matches no dead record and is
  // returned.
  const TakenFocus* at = &dead.back();
  // The bound ends the walk even if records should refer to each other in a circle.
  for (size_t guard = 0; guard <= dead.size(); ++guard) {
    auto saved = upgrade(at->saved);
    auto outer = saved ? dead_with(*saved) : dead.end();
    // Covers focus that lay on a control inside the outer overlay: the saved handle is then that
    // control's and matches no record, so the outer overlay is found by its own handle.
    if (outer == dead.end() && at->opened_from) outer = dead_with(*at->opened_from);
    if (outer == dead.end()) return saved;
    at = &*outer;
  }
  return upgrade(at->saved);
}

// Compares own handles only, so focus on a control inside an overlay's content gives false. Reads
// the list without creating it; no list means no overlay was entered.
bool overlay_holds_focus(Window& window, App& cx) {
  const std::optional<FocusHandle> focused = window.input().focused();
  const TakeoverList* list = cx.try_global<TakeoverList>();
  if (!focused || !list) return false;
  return std::any_of(list->records.begin(), list->records.end(),
                     [&](const TakenFocus& r) { return r.handle == *focused && is_live(r); });
}

}  // namespace orv_tavu_component::primitives
