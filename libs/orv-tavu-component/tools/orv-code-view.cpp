// orv-code-view: one text file in the code editor, with the find bar over it, on a desktop or
// offscreen into a PNG.
//
//   orv-code-view FILE [--shot OUT.png] [--mode light|dark] [--fold LINE]... [--select FIRST-LAST]
//                      [--find TEXT] [--top LINE] [--numbers 0|1|2] [--minimap] [--sticky] [--read-only]
//
// Lines are counted from 0. --fold folds the region that starts on LINE, --select selects the lines
// FIRST to LAST whole, --find opens the find bar with TEXT (the bar counts plain matches and names
// the first one at or after the selection), --top scrolls LINE to the top.
#include "gallery_registry.hpp"

#include <orv_tavu_component/tool_app.hpp>
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/markdown/highlight.hpp>
#include <orv_tavu_component/editor/code_editor.hpp>
#include <orv_tavu_component/editor/find_bar.hpp>
#include <orv_tavu_component/forms/text/text_input.hpp>
#include <orv_tavu_component/lib.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/text.hpp>
#include <orv_gui/window.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace ed = orv_tavu_component::editor;
namespace theme = orv_tavu_component::theme;
using orv_tavu_component::forms::text::TextInput;

// What parse() collected. An empty optional means the option was not given, and main then leaves
// that part of the editor alone. parse() never sees the file's text, so the line numbers here may
// lie past its end.
struct Options {
  std::string file;
  std::optional<std::string> shot;
  theme::Mode mode = theme::Mode::Light;
  std::vector<std::uint64_t> folds;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> select;
  std::optional<std::string> find;
  std::optional<std::uint64_t> top;
  std::uint8_t numbers = 0;
  bool minimap = false, sticky = false, read_only = false;
};

// Returns the exit code for a bad command line, 2, so that main can return the call itself; a file
// or window failure ends with 1.
int usage() {
  std::fprintf(stderr,
               "usage: orv-code-view FILE [--shot OUT.png] [--mode light|dark] [--fold LINE]... [--select FIRST-LAST]\n"
               "                      [--find TEXT] [--top LINE] [--numbers 0|1|2] [--minimap] [--sticky] [--read-only]\n");
  return 2;
}

// Takes the whole of `s` as a decimal number or nothing. from_chars reports an error for empty
// text, a sign or a value beyond 64 bits, and the end check refuses leftovers: "12x" reads 12,
// stops at the x and gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  std::uint64_t v = 0;
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Advances `i`, so the loop does not meet the value again as an argument of its own. The next
    // argument is taken whatever it looks like: `--find --top` looks for the text "--top".
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (a == "--minimap") o.minimap = true;
    else if (a == "--sticky") o.sticky = true;
    else if (a == "--read-only") o.read_only = true;
    else if (a == "--shot" || a == "--mode" || a == "--fold" || a == "--select" || a == "--find" || a == "--top" || a == "--numbers") {
      const std::optional<std::string_view> v = value();
      if (!v) return std::nullopt;
      if (a == "--shot") o.shot = std::string(*v);
      else if (a == "--find") o.find = std::string(*v);
      else if (a == "--mode") {
        if (*v != "light" && *v != "dark") return std::nullopt;
        o.mode = *v == "dark" ? theme::Mode::Dark : theme::Mode::Light;
      } else if (a == "--select") {
        // The first dash splits the range: "3-7" gives 3 and 7. In "-7" the first half is empty
        // and in "3-7-9" the second is "7-9", so number() refuses both.
        const std::size_t dash = v->find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        auto first = number(v->substr(0, dash)), last = number(v->substr(dash + 1));
        if (!first || !last || *last < *first) return std::nullopt;
        o.select = std::pair{*first, *last};
      } else {
        // Shared by --fold, --top and --numbers. The limit of 2 is tested after the first two are
        // ruled out, so it applies to --numbers alone and makes the narrowing to 8 bits lossless.
        const std::optional<std::uint64_t> n = number(*v);
        if (!n) return std::nullopt;
        if (a == "--fold") o.folds.push_back(*n);
        else if (a == "--top") o.top = *n;
        else if (*n > 2) return std::nullopt;
        else o.numbers = static_cast<std::uint8_t>(*n);
      }
    } else if (!a.starts_with("--") && o.file.empty()) {
      // Only a leading double dash marks an option, so a name such as "-notes" is taken as the
      // file. A second name finds `file` filled and falls through to the refusal.
      o.file = std::string(a);
    } else {
      return std::nullopt;
    }
  }
  if (o.file.empty()) return std::nullopt;
  return o;
}

// The editor filling the window, and the find bar over its top right corner while it is open.
struct CodeViewScene {
  orv_gui::Entity<ed::CodeEditor> editor;
  // Doubles as the open state of the bar: render() draws the bar only while this holds a field,
  // and closing the bar empties it.
  std::optional<orv_gui::Entity<TextInput>> query;
  ed::find::FindOptions options;
  bool replace_open = false;
  std::optional<orv_gui::Entity<TextInput>> replace;

  // Works out the hits anew on each call from the query, the text and the selection, so there is
  // no stored hit list to keep in step with edits.
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<CodeViewScene>& cx) {
    orv_gui::Div root = orv_gui::div().id("code-view").with_style([](orv_gui::StyleRefinement& s) {
      s.width = orv_gui::full();
      s.height = orv_gui::full();
      s.position = orv_gui::Position::Relative;
    });
    std::move(root).child(orv_gui::AnyView(editor));
    if (!query) return root;
    // Plain matches of the query; the current one is the first at or after the selection.
    const ed::CodeEditor& e = editor.read(cx);
    const std::string& q = query->read(cx).text();
    std::vector<ed::ByteRange> hits;
    if (!q.empty()) hits = e.buffer().find_occurrences(q, 0, e.buffer().line_count());
    std::optional<std::uint64_t> current;
    // Stops at the first match, which is the nearest one only if find_occurrences returns hits in
    // ascending order. With hits starting at 10, 40 and 90 and a selection starting at 35,
    // `current` is index 1; with a selection starting at 95 it stays empty, as the search does not
    // wrap round.
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (hits[i].start >= e.primary().start()) {
        current = i;
        break;
      }
    }
    // The handlers below are kept by the bar beyond this call. A weak handle keeps them from
    // owning the scene, and a failed update is ignored because a scene that is gone has nothing
    // left to change.
    const orv_gui::WeakEntity<CodeViewScene> self = cx.weak_entity();
    ed::find::FindWidget bar = ed::find::FindWidget("code-view-find", *query, current, hits.size())
                                   .options(options)
                                   .on_options([self](ed::find::FindOptions o, orv_gui::Window&, orv_gui::App& app) {
                                     (void)self.update(app, [&](CodeViewScene& s, orv_gui::Context<CodeViewScene>& c) {
                                       s.options = o;
                                       c.notify();
                                     });
                                   })
                                   .on_step([](bool, orv_gui::Window&, orv_gui::App&) {})
                                   .on_replace([](bool, orv_gui::Window&, orv_gui::App&) {})
                                   .on_toggle_replace([self](bool show, orv_gui::Window&, orv_gui::App& app) {
                                     (void)self.update(app, [&](CodeViewScene& s, orv_gui::Context<CodeViewScene>& c) {
                                       s.replace_open = show;
                                       c.notify();
                                     });
                                   })
                                   .on_close([self](orv_gui::Window&, orv_gui::App& app) {
                                     (void)self.update(app, [&](CodeViewScene& s, orv_gui::Context<CodeViewScene>& c) {
                                       s.query.reset();
                                       c.notify();
                                     });
                                   });
    if (replace_open && replace) bar = std::move(bar).replace_input(*replace);
    return std::move(root).child(orv_gui::div()
                                     .with_style([](orv_gui::StyleRefinement& s) {
                                       s.position = orv_gui::Position::Absolute;
                                       // Top 8 and right 28; with bottom and left unset, the bar's
                                       // extent comes from its width and its content.
                                       s.inset = orv_gui::Edges<std::optional<orv_gui::Length>>{orv_gui::px(8), orv_gui::px(28), std::nullopt,
                                                                                                std::nullopt};
                                       s.width = orv_gui::px(440);
                                       s.flex_direction = orv_gui::FlexDirection::Column;
                                     })
                                     .child(orv_gui::into_element(std::move(bar))));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> opts = parse(argc, argv);
  if (!opts) return usage();
  auto text = orv::read_file(opts->file);
  if (!text) {
    std::fprintf(stderr, "orv-code-view: %s\n", text.error().text().c_str());
    return 1;
  }
  // The build callback, and the shot handlers that run after it, write through references to this
  // variable, so it has to outlive run_tool_app.
  int status = 0;
  orv_tavu_component::run_tool_app("orv-code-view", opts->shot.has_value(), status, [&](orv_gui::App& cx) {
    theme::Theme::set_mode(cx, opts->mode);
    orv_gui::WindowOptions o;
    o.size = {1100, 720};
    o.title = "orv code view";
    o.app_id = "orv-code-view";
    auto w = orv_gui::open_window(cx, o, [&](orv_gui::Window& win, orv_gui::App& c) -> std::optional<orv_gui::AnyView> {
      auto editor = c.new_entity<ed::CodeEditor>([&](ed::CodeEditor::Cx& ec) {
        // Moves the file's text out of `text`, so this builder can serve only one editor.
        ed::CodeEditor e(std::move(*text), win, ec);
        e.language = "Markdown";
        e.highlighter = orv_tavu_component::documents::markdown::markdown_source_highlights;
        e.line_numbers = opts->numbers;
        e.show_minimap = opts->minimap;
        e.sticky_scroll = opts->sticky;
        return e;
      });
      // Applies the options in a fixed order: folds, selection, scrolling, read-only. The scroll
      // to the --top line comes after the selection, so it is the later of the two requests.
      editor.update(c, [&](ed::CodeEditor& e, ed::CodeEditor::Cx& ec) {
        for (std::uint64_t line : opts->folds) e.toggle_fold_at_line(line, ec);
        if (opts->select) {
          const ed::TextBuffer& b = e.buffer();
          const std::uint64_t last = std::min(opts->select->second, b.line_count() - 1);
          const std::uint64_t first = std::min(opts->select->first, last);
          e.select_range({b.line_start(first), b.line_end(last)}, ec);
        }
        if (opts->top) e.scroll_to_line(*opts->top);
        if (opts->read_only) e.set_read_only(true, ec);
      });
      // Both are created together or not at all: without --find the scene gets no query and shows
      // no bar.
      std::optional<orv_gui::Entity<TextInput>> query, replace;
      if (opts->find) {
        query = c.new_entity<TextInput>([&](orv_gui::Context<TextInput>& tc) {
          TextInput t(win, tc);
          t.placeholder = "Find";
          t.set_text(*opts->find, tc);
          return t;
        });
        replace = c.new_entity<TextInput>([&](orv_gui::Context<TextInput>& tc) {
          TextInput t(win, tc);
          t.placeholder = "Replace";
          return t;
        });
      }
      // The editor holds the focus, so its carets, current line and occurrences show.
      const orv_gui::FocusHandle focus = editor.read(c).focus_handle();
      win.on_first_frame([focus](orv_gui::Window& w2, orv_gui::App&) { w2.input().focus(focus); });
      // Does nothing without --shot. The wait is 200 ms here in place of the default 400, counted
      // from the first frame.
      gallery::shoot_after(win, opts->shot, status, std::chrono::milliseconds(200));
      return orv_gui::AnyView(c.new_entity<CodeViewScene>([&](orv_gui::Context<CodeViewScene>&) {
        // Filled by position, so the order must match the scene's members: editor, query, options,
        // replace_open, replace.
        return CodeViewScene{editor, query, {}, false, replace};
      }));
    });
    // With no window there is nothing for the user to close, so the app is told to quit here; main
    // then returns the 1.
    if (!w) {
      std::fprintf(stderr, "orv-code-view: %s\n", w.error().text().c_str());
      status = 1;
      cx.quit();
    }
  });
  return status;
}
