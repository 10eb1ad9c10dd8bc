// orv-doc-drive FILE SCRIPT: runs a script of commands over the Markdown text of FILE and prints,
// per line, the outcome code of each command, the text with its caret marks on "print", and the
// log lines the commands write. Script lines: "caret N", "select A B", "block Heading(2)",
// "table RowAbove", "format Strong", "delete-image N", "undo", "redo", "print", "# comment".
#include <orv_tavu_component/documents/document/drive.hpp>

#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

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
    std::fputs(fmt::format("log: {}", close == std::string_view::npos ? line : line.substr(close + 2)).c_str(), stdout);
  };
  (void)orv::install_logger(orv::LogFilter::parse("info"), {sink});

  using namespace orv_tavu_component::documents::document;
  std::string text = orv::lossy_utf8(*file);
  CommandDriver driver(MarkedText{text, 0, 0});
  std::string_view rest = *script;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    std::string out = driver.step(line);
    if (!out.empty()) std::fputs((shown(out) + "\n").c_str(), stdout);
  }
  return 0;
}
