// orv-doc-drive FILE SCRIPT: opens the Markdown text of FILE as a document in an offscreen window
// and runs a script over it, printing each line's answer, the text with its caret marks on
// "print" and the log lines the document writes. Script lines: "open N [first|last|byte B]",
// "append", "type TEXT", "move N", "close", "discard", "caret N", "select A B", "mode NAME",
// "undo", "redo", "print", "# comment", "block Heading(2)", "table RowAbove", "format Strong",
// "delete-image N".
#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/documents/model/document_script.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace orv_tavu_component::documents::model;

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Carriage returns are shown, so that CR LF and CR files read apart from LF ones.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

struct Blank {
  orv_gui::AnyElement render(orv_gui::Window&, orv_gui::Context<Blank>&) { return orv_gui::AnyElement(orv_gui::div()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: orv-doc-drive FILE SCRIPT\n", stderr);
    return 2;
  }
  auto file = read_file(argv[1]);
  auto script = read_file(argv[2]);
  if (!file || !script) {
    std::fputs(fmt::format("orv-doc-drive: cannot read {}\n", file ? argv[2] : argv[1]).c_str(), stderr);
    return 1;
  }
  orv::LogSink sink;
  sink.callback = [](std::string_view line) {
    // The time stamp varies from run to run: the level, target and message do not.
    size_t close = line.find("] ");
    std::fputs(fmt::format("log: {}", shown(close == std::string_view::npos ? line : line.substr(close + 2))).c_str(), stdout);
  };
  (void)orv::install_logger(orv::LogFilter::parse("info"), {sink});

  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  orv_gui::TestAppContext cx;
  orv_gui::install_element_frames();
  orv_tavu_component::theme::Theme::init(cx.app());
  orv_gui::Entity<MarkdownDocument> doc;
  std::string text = orv::lossy_utf8(*file);
  orv_gui::WindowOptions options;
  options.size = {800, 600};
  auto window = orv_gui::open_window(cx.app(), options, [&](orv_gui::Window& w, orv_gui::App& app) -> std::optional<orv_gui::AnyView> {
    doc = app.new_entity<MarkdownDocument>([&](MarkdownDocument::Cx& c) { return MarkdownDocument(text, ViewMode::Visual, w, c); });
    return orv_gui::AnyView(app.new_entity<Blank>([](orv_gui::Context<Blank>&) { return Blank{}; }));
  });
  if (!window) {
    std::fputs(fmt::format("orv-doc-drive: no window: {}\n", window.error().text()).c_str(), stderr);
    return 1;
  }
  cx.drain_until_idle();
  DocumentScript runner(doc, cx.app(), [&] { cx.drain_until_idle(); });
  // Each answer is printed as its line runs, between the log lines the line wrote.
  orv_tavu_component::documents::document::run_script(*script, [&](std::string_view line) {
    std::string out = runner.step(line);
    if (!out.empty()) std::fputs((shown(out) + "\n").c_str(), stdout);
    return std::string();
  });
  return 0;
}
