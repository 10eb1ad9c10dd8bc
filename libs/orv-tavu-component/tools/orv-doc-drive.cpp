// orv-doc-drive FILE SCRIPT: opens the Markdown text of FILE as a document in an offscreen window
// and runs a script over it, printing each line's answer, the text with its caret marks on
// "print" and the log lines the document writes. Script lines: "open N [first|last|byte B]",
// "append", "type TEXT", "move N", "close", "discard", "caret N", "select A B", "mode NAME",
// "undo", "redo", "print", "# comment", "block Heading(2)", "table RowAbove", "format Strong",
// "delete-image N"; and the keys and find of the window: "enter", "tab", "shift-tab",
// "find FLAGS QUERY" (FLAGS "-" or letters of "cwr": match case, whole word, regular expression),
// "show K" (hit K of the last find), "replace K TEXT" and "replace-all TEXT".
#include <orv_tavu_component/documents/document/drive.hpp>
#include <orv_tavu_component/documents/document/find.hpp>
#include <orv_tavu_component/documents/model/document_script.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/elements/element_context.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/runtime/test_app.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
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

std::string unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      c = s[++i];
      c = c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    out += c;
  }
  return out;
}

// The lines of the window's keys and find, over the live document; none for the other lines.
class KeysAndFind {
 public:
  KeysAndFind(orv_gui::Entity<MarkdownDocument> doc, orv_gui::App& app, std::function<void()> settle)
      : doc_(std::move(doc)), app_(&app), settle_(std::move(settle)) {}

  std::optional<std::string> step(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    size_t space = line.find(' ');
    std::string_view word = line.substr(0, space);
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (word == "enter") return enter();
    if (word == "tab" || word == "shift-tab") {
      run([&](MarkdownDocument& d, MarkdownDocument::Cx& c) { d.indent_or_outdent(word == "tab", c); });
      return std::string();
    }
    if (word == "find") return find(rest);
    if (word == "show") {
      auto k = hit(rest);
      if (!k) return fmt::format("show: {} is no hit", rest);
      run([&](MarkdownDocument& d, MarkdownDocument::Cx& c) { d.reveal_range(hits_[*k].start, hits_[*k].end, c); });
      // What the view does at its next frame, once the blocks are read.
      run([](MarkdownDocument& d, MarkdownDocument::Cx& c) { d.carry_out_waiting_match(c); });
      return std::string();
    }
    if (word == "replace" || word == "replace-all") {
      std::vector<orv_tavu_component::documents::document::BlockEdit> edits;
      std::string_view with = rest;
      if (word == "replace") {
        std::string_view index = rest.substr(0, rest.find(' '));
        auto k = hit(index);
        if (!k) return fmt::format("replace: {} is no hit", index);
        with = rest.size() > index.size() ? rest.substr(index.size() + 1) : std::string_view();
        edits.push_back({hits_[*k].start, hits_[*k].end, unescape(with)});
      } else {
        for (const auto& h : hits_) edits.push_back({h.start, h.end, unescape(with)});
      }
      bool taken = false;
      run([&](MarkdownDocument& d, MarkdownDocument::Cx& c) { taken = d.replace_ranges(std::move(edits), c); });
      return taken ? "replace: taken" : "replace: refused";
    }
    return std::nullopt;
  }

 private:
  template <typename F>
  void run(F&& f) {
    doc_.update(*app_, std::forward<F>(f));
    settle_();
  }

  std::optional<size_t> hit(std::string_view text) const {
    size_t k = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty() || k >= hits_.size()) return std::nullopt;
    return k;
  }

  // Enter as the focused input or editor gets it: the document's list handling first, else a
  // plain line break.
  std::string enter() {
    std::string out;
    run([&](MarkdownDocument& d, MarkdownDocument::Cx& c) {
      if (d.mode == ViewMode::Source && d.list_newline_in_source(c)) return;
      if (d.mode == ViewMode::Source || d.mode == ViewMode::Split) {
        d.source.update(c, [](orv_tavu_component::editor::CodeEditor& e, orv_tavu_component::editor::CodeEditor::Cx& ec) {
          e.newline(ec);
        });
        return;
      }
      if (d.open.kind == OpenBlock::Cell) {
        d.write_back(c);
        return;
      }
      if (d.open.kind != OpenBlock::Block) {
        out = "enter: nothing is open";
        return;
      }
      if (d.list_enter_in_block(c)) return;
      using orv_tavu_component::forms::text::TextInput;
      d.open.input->update(c, [](TextInput& in, orv_gui::Context<TextInput>& ic) {
        in.replace_range(in.selected_range(), "\n", false, ic);
      });
    });
    return out;
  }

  std::string find(std::string_view rest) {
    std::string_view flags = rest.substr(0, rest.find(' '));
    if (flags.empty() || flags.find_first_not_of(flags == "-" ? "-" : "cwr") != std::string_view::npos) {
      return fmt::format("find: {} are no flags", flags);
    }
    orv_tavu_component::documents::document::FindChoice choice;
    choice.match_case = flags.find('c') != std::string_view::npos;
    choice.whole_word = flags.find('w') != std::string_view::npos;
    choice.regex = flags.find('r') != std::string_view::npos;
    std::string query = unescape(rest.size() > flags.size() ? rest.substr(flags.size() + 1) : std::string_view());
    auto found = orv_tavu_component::documents::document::find_matches(doc_.read(*app_).text(*app_), query, choice);
    hits_.clear();
    if (!found) return fmt::format("find: {}", found.error().text());
    hits_ = std::move(*found);
    std::string out = fmt::format("find: {} hits", hits_.size());
    for (const auto& h : hits_) out += fmt::format(" {}..{}", h.start, h.end);
    return out;
  }

  orv_gui::Entity<MarkdownDocument> doc_;
  orv_gui::App* app_;
  std::function<void()> settle_;
  std::vector<orv_tavu_component::documents::document::FoundRange> hits_;
};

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
  KeysAndFind keys_and_find(doc, cx.app(), [&] { cx.drain_until_idle(); });
  // Each answer is printed as its line runs, between the log lines the line wrote.
  orv_tavu_component::documents::document::run_script(*script, [&](std::string_view line) {
    std::optional<std::string> own = keys_and_find.step(line);
    std::string out = own ? *own : runner.step(line);
    if (!out.empty()) std::fputs((shown(out) + "\n").c_str(), stdout);
    return std::string();
  });
  return 0;
}
