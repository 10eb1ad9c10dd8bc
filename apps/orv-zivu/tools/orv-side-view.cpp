// orv-side-view --shot OUT.png [--folder DIR] [--file FILE] [--recent PATH]... [--pane files|outline|search]
//               [--query TEXT] [--scope file|folder] [--dark] [--width W] [--height H]:
// opens an editor window offscreen with the places given put in its recent list, the folder opened
// in its side pane and the file in a tab, shows the pane asked for (a search runs first when a query is given), and writes the
// window as a PNG. The desk keeps its files in a scratch folder that is removed afterwards.
#include "common/looking.hpp"

#include <orv_zivu/features/side.hpp>

#include <orv_tavu_component/forms/text/text_input.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  namespace looking = orv_zivu::looking;
  const looking::Tool tool("orv-side-view", "--shot OUT.png [--folder DIR] [--file FILE] [--recent PATH]... [--pane files|outline|search] "
                           "[--query TEXT] [--scope file|folder] [--dark] [--width W] [--height H]");
  looking::Shot shot;
  std::optional<std::string> folder, file, query;
  std::vector<std::string> recent;
  std::string pane = "files", scope = "file";
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (shot.take(argc, argv, i)) continue;
    if (a == "--folder" && i + 1 < argc) folder = argv[++i];
    else if (a == "--file" && i + 1 < argc) file = argv[++i];
    else if (a == "--recent" && i + 1 < argc) recent.push_back(argv[++i]);
    else if (a == "--pane" && i + 1 < argc) pane = argv[++i];
    else if (a == "--query" && i + 1 < argc) query = argv[++i];
    else if (a == "--scope" && i + 1 < argc) scope = argv[++i];
    else return tool.usage();
  }
  if (!shot.complete()) return tool.usage();
  if (pane != "files" && pane != "outline" && pane != "search") return tool.usage();
  if (scope != "file" && scope != "folder") return tool.usage();

  looking::start_offscreen();
  const looking::Scratch scratch(tool.name());
  if (!scratch.made()) return tool.fail("no scratch folder");
  int status = 0;
  {
    orv_gui::TestAppContext cx;
    orv_zivu::desk::DeskWindow w(cx);
    if (auto opened = looking::open_window(w, shot, scratch.path()); !opened) return tool.fail(opened.error().text());
    // Every step runs the pool and the clock until the window is still: listings, reads, Git.
    auto run = [&] { looking::run_frames(w, 20); };
    for (const std::string& place : recent) {
      const std::filesystem::path path = std::filesystem::absolute(place);
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.remember_file(path, dc); });
    }
    if (folder) {
      const std::filesystem::path place = std::filesystem::absolute(*folder);
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_place(place, dc); });
      run();
    }
    if (file) {
      const std::string path = std::filesystem::absolute(*file).string();
      w.update([&](orv_zivu::desk::Desk& d, orv_zivu::desk::Desk::Cx& dc) { d.open_file(path, *d.window, dc); });
      run();
    }
    auto side = w.state().side;
    if (!side) return tool.fail("the window has no side pane");
    side->update(cx.app(), [&](orv_zivu::features::Side& s, orv_zivu::features::Side::Cx& c) {
      s.choose_pane(pane, c);
      if (scope == "folder") s.choose_scope("folder", c);
      if (query) {
        s.input().update(c, [&](orv_tavu_component::forms::text::TextInput& t, orv_gui::Context<orv_tavu_component::forms::text::TextInput>& tc) {
          t.set_text(*query, tc);
        });
        s.search(c);
      }
    });
    run();
    if (auto written = looking::write_shot(w, *shot.out); !written) status = tool.fail(written.error().text());
    cx.quit();
  }
  return status;
}
