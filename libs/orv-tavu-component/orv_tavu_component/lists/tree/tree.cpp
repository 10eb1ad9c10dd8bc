#include <orv_tavu_component/lists/tree/tree.hpp>

#include <orv_tavu_component/icons/icon_name.hpp>
#include <orv_tavu_component/lists/command.hpp>
#include <orv_tavu_component/motion/spinner.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/list_element.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orv_tavu_component::lists::tree {

using orv_gui::AnyElement;
using orv_gui::App;
using orv_gui::StyleRefinement;
using orv_gui::Window;

float tree_row_height_rem(std::uint8_t density) { return 1.5f + 0.25f * static_cast<float>(std::min<std::uint8_t>(density, 2)); }

namespace {

orv_gui::Hsla gui(const theme::Hsla& c) { return {c.h, c.s, c.l, c.a}; }

std::optional<theme::Hsla> tone_color(const theme::Palette& p, RowTone tone) {
  switch (tone) {
    case 0: return p.fg_muted;
    case 1: return p.on_accent;
    case 2: return p.info;
    case 3: return p.success;
    case 4: return p.warning;
    case 5: return p.danger;
    default: return std::nullopt;
  }
}

// What the tree keeps between frames, an entity: a change notifies it, which draws the tree again.
struct TreeState {
  orv_gui::FocusHandle focus;
  std::vector<std::string> seed;
  std::vector<std::string> open;
  Nav nav;
};

// One frame's data and the operations the rows and keys share.
struct Frame {
  orv_gui::Entity<TreeState> st;
  std::string tree_id;
  std::shared_ptr<const std::vector<TreeNode>> nodes;
  std::vector<TreeRow> rows;
  std::vector<std::string> selected;
  bool multiple = false;
  TreeFn<std::vector<std::string>> on_select;
  TreeFn<std::string> on_activate;

  void open_change(const std::string& id, bool opened, App& cx) const {
    orv::log_info(tree_log_target, "tree {}: {} {}", tree_id, opened ? "opened" : "closed", id);
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      std::erase(t.open, id);
      if (opened) t.open.push_back(id);
      ecx.notify();
    });
  }
  void select(std::size_t index, SelectKind kind, Window& w, App& cx) const {
    // The ids are taken only when a selection changes, not on every frame.
    std::optional<Selection> s =
        tree::select(row_ids(rows), selected, index, kind, multiple, st.read(cx).nav.anchor);
    if (!s) return;
    st.update(cx, [&](TreeState& t, orv_gui::Context<TreeState>& ecx) {
      t.nav.cursor = s->cursor;
      t.nav.anchor = s->anchor;
      ecx.notify();
    });
    if (on_select && *on_select) (*on_select)(s->selected, w, cx);
  }
  void activate(std::size_t index, Window& w, App& cx) const {
    if (index >= rows.size() || is_wait(rows[index])) return;
    const auto& row = std::get<NodeRow>(rows[index]);
    if (row.is_node)
      open_change(row.id(), !row.open, cx);
    else if (on_activate && *on_activate)
      (*on_activate)(row.id(), w, cx);
  }
  bool key(const orv_gui::KeyEvent& e, Window& w, App& cx) const {
    const Nav& nav = st.read(cx).nav;
    if (rows.empty() || nav.renaming) return false;
    const std::size_t i = std::min(nav.cursor, rows.size() - 1);
    const std::string& k = e.keystroke.key;
    const orv_gui::Modifiers& m = e.keystroke.modifiers;
    if (k == "a" && command_held(m)) {
      select(i, SelectKind::All, w, cx);
      return true;
    }
    if (k == "space") {
      select(i, SelectKind::Toggle, w, cx);
      return true;
    }
    if (k == "enter") {
      activate(i, w, cx);
      return true;
    }
    if (k != "up" && k != "down" && k != "home" && k != "end" && k != "left" && k != "right") return false;
    KeyMove move = key_move(rows, i, k);
    if (move.open_change) {
      open_change(move.open_change->first, move.open_change->second, cx);
      return true;
    }
    if (!move.to) return false;
    select(*move.to, m.shift ? SelectKind::Range : SelectKind::Replace, w, cx);
    orv_gui::UniformListScrollHandle scroll = st.read(cx).nav.scroll;
    scroll.scroll_to_item(*move.to, *move.to < i ? orv_gui::ScrollStrategy::Top : orv_gui::ScrollStrategy::Bottom);
    return true;
  }
};

AnyElement guides(std::size_t depth, const theme::Palette& p) {
  orv_gui::Div layer = orv_gui::div().with_style([](StyleRefinement& s) {
    s.position = orv_gui::Position::Absolute;
    s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(0));
    s.padding.left = orv_gui::rem(0.5f);
    s.padding.right = orv_gui::rem(0.5f);
  });
  for (std::size_t d = 0; d < depth; ++d)
    std::move(layer).child(orv_gui::div()
                               .with_style([](StyleRefinement& s) {
                                 s.width = orv_gui::rem(1);
                                 s.flex_grow = 0;
                                 s.flex_shrink = 0;
                                 s.justify_content = orv_gui::JustifyContent::Center;
                               })
                               .child(orv_gui::div().with_style([&](StyleRefinement& s) {
                                 s.width = orv_gui::px(1);
                                 s.height = orv_gui::full();
                                 s.border_widths.left = 1.0f;
                                 s.border_color = gui(p.border);
                               })));
  return layer;
}

AnyElement wait_row(const WaitRow& w, std::size_t index, float row_h, const theme::Palette& p) {
  return orv_gui::div()
      .id(fmt::format("waiting-{}", index))
      .with_style([&](StyleRefinement& s) {
        s.position = orv_gui::Position::Relative;
        s.width = orv_gui::full();
        s.height = orv_gui::px(row_h);
        s.align_items = orv_gui::AlignItems::Center;
        s.padding.left = orv_gui::rem(0.5f);
        s.padding.right = orv_gui::rem(0.5f);
      })
      .child(guides(w.depth, p))
      .child(orv_gui::div().with_style([&](StyleRefinement& s) {
        s.width = orv_gui::rem(static_cast<float>(w.depth + 1));
        s.flex_shrink = 0;
      }))
      .child(motion::spinner::Spinner(fmt::format("spinner-{}", index)).size(motion::spinner::SpinnerSize::XSmall));
}

AnyElement node_row(const std::shared_ptr<const Frame>& f, std::size_t index, float row_h, const theme::Theme& t,
                    bool cursor) {
  const theme::Palette& p = t.colors.palette;
  const NodeRow& row = std::get<NodeRow>(f->rows[index]);
  const TreeNode& node = *row.node;
  const bool selected = std::find(f->selected.begin(), f->selected.end(), node.id) != f->selected.end();
  const std::optional<theme::Hsla> tone = tone_color(p, node.tone);
  orv_gui::Div d =
      orv_gui::div()
          .id(fmt::format("node-{}", node.id))
          .with_style([&](StyleRefinement& s) {
            s.position = orv_gui::Position::Relative;
            s.width = orv_gui::full();
            s.height = orv_gui::px(row_h);
            s.align_items = orv_gui::AlignItems::Center;
            s.column_gap = orv_gui::rem(0.25f);
            s.padding.left = orv_gui::rem(0.5f);
            s.padding.right = orv_gui::rem(0.5f);
            s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(4 * t.radius_scale));
            s.text.font_size = orv_gui::px(12 * t.text_scale);
            s.text.color = gui(p.fg);
            if (selected) s.background = gui(p.active);
          })
          .on_click([f, index](const orv_gui::ClickEvent& e, orv_gui::EventContext& ecx) {
            if (!ecx.window) return;
            ecx.window->input().focus(f->st.read(*ecx.app).focus);
            if (e.keyboard) {
              f->select(index, SelectKind::Replace, *ecx.window, *ecx.app);
            } else if (e.click_count == 2) {
              f->activate(index, *ecx.window, *ecx.app);
            } else {
              const SelectKind kind = e.modifiers.shift      ? SelectKind::Range
                                      : command_held(e.modifiers) ? SelectKind::Toggle
                                                             : SelectKind::Replace;
              f->select(index, kind, *ecx.window, *ecx.app);
            }
          });
  if (!selected) std::move(d).hover([&](StyleRefinement& s) { s.background = gui(p.hover); });
  std::move(d).child(guides(row.depth, p));

  orv_gui::Div slot = orv_gui::div().id(fmt::format("chevron-{}", node.id)).with_style([&](StyleRefinement& s) {
    s.width = orv_gui::rem(1);
    s.flex_shrink = 0;
    s.margin.left = orv_gui::rem(static_cast<float>(row.depth));
    s.justify_content = orv_gui::JustifyContent::Center;
    s.align_items = orv_gui::AlignItems::Center;
    s.text.color = gui(p.fg_muted);
  });
  if (row.is_node) {
    const std::string id = node.id;
    const bool open = row.open;
    std::move(slot)
        .child(orv_gui::text(open ? "\u25be" : "\u25b8"))
        .on_mouse_down([f, id, open](const orv_gui::MouseDownEvent& e, orv_gui::EventContext& ecx) {
          if (e.button != orv_gui::MouseButton::Left || !ecx.window) return;
          ecx.stop_propagation();
          f->open_change(id, !open, *ecx.app);
        });
  }
  std::move(d).child(std::move(slot));
  if (node.icon)
    if (auto icon = icons::icon_from_name(*node.icon))
      std::move(d).child(primitives::icon::Icon(*icon).size(primitives::icon::IconSize::Small).color(p.fg_muted));
  std::move(d).child(orv_gui::div()
                         .with_style([&](StyleRefinement& s) {
                           s.flex_grow = 1;
                           s.flex_shrink = 1;
                           s.flex_basis = orv_gui::px(0);
                           s.min_width = orv_gui::px(0);
                           if (tone) s.text.color = gui(*tone);
                         })
                         .child(orv_gui::text(node.label).no_wrap().truncate()));
  if (node.detail)
    std::move(d).child(orv_gui::div()
                           .with_style([&](StyleRefinement& s) {
                             s.flex_shrink = 0;
                             s.max_width = orv_gui::percent(50);
                             s.text.font_size = orv_gui::px(11 * t.text_scale);
                             s.text.color = gui(tone ? *tone : p.fg_subtle);
                           })
                           .child(orv_gui::text(*node.detail).no_wrap().truncate()));
  if (cursor)
    std::move(d).child(orv_gui::div().id("cursor").with_style([&](StyleRefinement& s) {
      s.position = orv_gui::Position::Absolute;
      s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>::all(orv_gui::px(0));
      s.corner_radii = orv_gui::Corners<std::optional<orv_gui::Length>>::all(orv_gui::px(4 * t.radius_scale));
      s.border_widths = orv_gui::Edges<std::optional<float>>::all(1.0f);
      s.border_color = gui(p.focus);
    }));
  return d;
}

}  // namespace

orv_gui::LayoutId Tree::request_layout(orv_gui::ElementContext& cx) {
  App& app = cx.app();
  Window& window = cx.window();
  const theme::Theme& t = theme::Theme::global(app);
  orv_gui::Entity<TreeState> st = cx.with_id(id_, [&] {
    return cx.element_state<orv_gui::Entity<TreeState>>("nav", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<TreeState>([&](orv_gui::Context<TreeState>&) {
        TreeState s;
        s.seed = open_;
        s.open = open_;
        return s;
      });
    });
  });
  // A new seed replaces what the user opened; the same seed keeps it.
  if (st.read(app).seed != open_)
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) {
      t.seed = open_;
      t.open = open_;
    });
  const TreeState& state = st.read(app);

  auto f = std::make_shared<Frame>();
  f->st = st;
  f->tree_id = id_.debug();
  f->nodes = nodes_;
  f->rows = flatten(*nodes_, std::unordered_set<std::string>(state.open.begin(), state.open.end()));
  f->selected = selected_;
  f->multiple = multiple_;
  f->on_select = on_select_;
  f->on_activate = on_activate_;

  for (const TreeRow& r : f->rows) {
    const auto* w = std::get_if<WaitRow>(&r);
    if (w == nullptr) continue;
    if (w->parent >= f->rows.size()) orv::stop("a wait has a parent");
    const auto* parent = std::get_if<NodeRow>(&f->rows[w->parent]);
    if (parent == nullptr) orv::stop("a node");
    bool fresh = false;
    st.update(app, [&](TreeState& t, orv_gui::Context<TreeState>&) { fresh = t.nav.asked.insert(parent->id()).second; });
    if (!fresh || !on_load_) continue;
    orv::log_info(tree_log_target, "tree {}: asking for {}'s children", f->tree_id, parent->id());
    app.defer([wid = window.id(), id = parent->id(), load = on_load_](App& a) {
      if (Window* w = orv_gui::find_open_window(a, wid)) (*load)(id, *w, a);
    });
  }

  const TreeState& now = st.read(app);
  const bool focused = window.input().is_focused(now.focus);
  const std::optional<std::size_t> cursor =
      focused && !f->rows.empty() ? std::optional<std::size_t>(std::min(now.nav.cursor, f->rows.size() - 1)) : std::nullopt;
  const float row_h = tree_row_height_rem(t.density) * cx.rem();
  std::shared_ptr<const Frame> frame = f;
  const theme::Theme* theme = &t;
  auto rows = orv_gui::uniform_list("rows", frame->rows.size(), row_h,
                                    [frame, row_h, theme, cursor](std::size_t first, std::size_t last) {
                                      std::vector<AnyElement> out;
                                      for (std::size_t i = first; i < last; ++i) {
                                        if (const auto* w = std::get_if<WaitRow>(&frame->rows[i]))
                                          out.push_back(wait_row(*w, i, row_h, theme->colors.palette));
                                        else
                                          out.push_back(node_row(frame, i, row_h, *theme, cursor == i));
                                      }
                                      return out;
                                    })
                  .track_scroll(now.nav.scroll)
                  .with_style([](StyleRefinement& s) {
                    s.width = orv_gui::full();
                    s.height = orv_gui::full();
                  });
  orv_gui::Div outer = orv_gui::div()
                           .id(id_)
                           .track_focus(now.focus)
                           .on_key_down([frame](const orv_gui::KeyEvent& e, orv_gui::EventContext& ecx) {
                             if (!ecx.window) return;
                             if (frame->key(e, *ecx.window, *ecx.app)) ecx.stop_propagation();
                           })
                           .with_style([this](StyleRefinement& s) {
                             s.flex_direction = orv_gui::FlexDirection::Column;
                             if (style_) style_(s);
                           })
                           .child(std::move(rows));
  built_ = std::move(outer);
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::lists::tree
