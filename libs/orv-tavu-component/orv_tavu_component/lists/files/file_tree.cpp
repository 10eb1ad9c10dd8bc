/*
 * Lays out a search field above a tree of files and rebuilds the tree's rows only when their
 * inputs differ from the last build. `request_layout` fetches the kept state, compares it with the
 * current paths, marks and filter text, and assembles a fresh element tree into `built_`.
 * `prepaint` and `paint` merely forward to `built_`, so layout has to run first in a frame.
 * Selection flows back through a shared `Picked`, which the tree's callback writes and the next
 * layout reads.
 */
#include <orv_tavu_component/lists/files/file_tree.hpp>

#include <orv_tavu_component/forms/search.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/lists/tree/tree.hpp>

#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>

namespace orv_tavu_component::lists::files {

namespace {

struct Picked {
  std::vector<std::string> ids;
};

// The rows of the last build and what they were built from.
struct Built {
  std::shared_ptr<const std::vector<std::string>> paths;
  std::vector<std::pair<std::string, std::uint8_t>> marks;
  std::string filter;
  std::shared_ptr<const std::vector<tree::TreeNode>> nodes;
  std::vector<std::string> open;
};

// Flattens the marks into pairs, which compare with `!=` directly. Order counts: the same marks in
// another order cause a rebuild.
std::vector<std::pair<std::string, std::uint8_t>> mark_key(const std::vector<FileMark>& marks) {
  std::vector<std::pair<std::string, std::uint8_t>> out;
  out.reserve(marks.size());
  for (const FileMark& m : marks) out.emplace_back(m.path, m.kind);
  return out;
}

}  // namespace

orv_gui::LayoutId FileTree::request_layout(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  orv_gui::Window& window = cx.window();
  auto [input, picked, built] = cx.with_id(id_, [&] {
    auto& in = cx.element_state<orv_gui::Entity<forms::text::TextInput>>("filter", orv_gui::StateLifetime::Frame, [&] {
      return app.new_entity<forms::text::TextInput>(
          [&](orv_gui::Context<forms::text::TextInput>& c) { return forms::text::TextInput(window, c); });
    });
    auto& pk = cx.element_state<std::shared_ptr<Picked>>("picked", orv_gui::StateLifetime::Frame,
                                                         [] { return std::make_shared<Picked>(); });
    auto& b = cx.element_state<Built>("rows", orv_gui::StateLifetime::Frame, [] { return Built{}; });
    return std::tuple<orv_gui::Entity<forms::text::TextInput>, std::shared_ptr<Picked>, Built*>(in, pk, &b);
  });
  const std::string filter = input.read(app).text();
  auto marks = mark_key(marks_);
  // Pointer equality spares the comparison of the strings; a new list with equal contents still
  // keeps the rows. `paths_` must not be null, as it is dereferenced here and in the rebuild.
  const bool same_paths = built->paths && (built->paths == paths_ || *built->paths == *paths_);
  if (!built->nodes || !same_paths || built->filter != filter || built->marks != marks) {
    FileRows rows = file_rows(*paths_, marks_, filter, FileIcons{});
    built->nodes = std::make_shared<const std::vector<tree::TreeNode>>(std::move(rows.nodes));
    built->open = std::move(rows.open);
    built->marks = std::move(marks);
    built->filter = filter;
  }
  // Stored even when the rows are kept, so that an equal list under a new pointer is compared once
  // and then matched by address. Holding it also stops a new list from taking the old one's
  // address.
  built->paths = paths_;

  const std::string tree_owner = id_.debug();
  auto on_open = on_open_;
  tree::Tree t = tree::Tree("tree", built->nodes)
                     .open(built->open)
                     .selected(picked->ids)
                     .on_select([picked](std::vector<std::string> ids, orv_gui::Window& w, orv_gui::App&) {
                       // The captured shared pointer keeps the selection alive as long as the
                       // callback; the refresh brings on the layout that shows it.
                       picked->ids = std::move(ids);
                       w.refresh();
                     })
                     .on_activate([tree_owner, on_open](std::string id, orv_gui::Window& w, orv_gui::App& a) {
                       orv::log_info(files_log_target, "file tree {}: opened {}", tree_owner, id);
                       if (on_open && *on_open) (*on_open)(std::move(id), w, a);
                     })
                     .with_style([](orv_gui::StyleRefinement& s) {
                       s.flex_grow = 1;
                       s.flex_shrink = 1;
                       s.flex_basis = orv_gui::px(0);
                       s.min_height = orv_gui::px(0);
                     });
  built_ = orv_gui::div()
               .id(id_)
               .with_style([this](orv_gui::StyleRefinement& s) {
                 s.flex_direction = orv_gui::FlexDirection::Column;
                 s.row_gap = orv_gui::rem(0.5f);
                 s.height = orv_gui::full();
                 // The caller's style runs last and can override the settings above.
                 if (style_) style_(s);
               })
               .child(orv_gui::div().id("search").child(forms::search::SearchInput(input)))
               .child(std::move(t));
  return built_.request_layout(cx);
}

}  // namespace orv_tavu_component::lists::files
