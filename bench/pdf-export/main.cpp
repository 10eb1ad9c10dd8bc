// The editor's PDF export (Markdown to HTML page to PDF through the worker) of three long
// documents, each at a size and at twice that size, the two sizes in turns, each side's median
// run: headings with a paragraph each, sections of every kind of block, and a single very long
// word. The baseline is the smaller size measured in the same run; a ratio near 2 is an export
// that grows with its input, near 4 one that grows with its square.
// Usage: bench-pdf-export [headings [sections [word-kilobytes]]] (default 10000, 1000 and 128);
//        bench-pdf-export --once headings|mixed|word N, one export for a profiler to watch.
#include "bench_timing.hpp"

#include <orv_zivu/output/files.hpp>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string headings_document(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i)
    text += fmt::format("## Heading {}\n\nParagraph {} of the document, a line of ordinary words.\n\n", i, i);
  return text;
}

std::string mixed_document(size_t n) {
  std::string out = "# Mixed\n\n[r]: https://example.com/ref\n\n";
  for (size_t i = 0; i < n; ++i) {
    out += fmt::format("## Section {}\n\nSome **strong** and *emphasis* text with `code`, a [link](https://example.com) "
                       "and ~~struck~~ words, <u>under</u> and ==marked== too, long enough to wrap over the line once "
                       "or twice in the page.\n\n",
                       i);
    out += fmt::format("- item {}\n- [x] done\n  - nested {}\n\n1. one\n2. two\n\n", i, i);
    out += fmt::format("| a | b |\n|:--|--:|\n| {} | {} |\n| x | y |\n\n", i, i * i);
    out += "```cpp\nint main() { return 0; }\n```\n\n> A quote of a line.\n\n";
    out += fmt::format("A note[^n{}] and more.\n\n[^n{}]: The note {}.\n\n---\n\n", i, i, i);
    if (i % 20 == 0) out += "Inline $x^2 + y^2$ formula and\n\n$$\\int_0^1 f(x)\\,dx$$\n\n";
    if (i % 25 == 0) out += "中文文本 and Ελληνικά.\n\n";
  }
  return out;
}

std::string word_document(size_t kilobytes) {
  std::string text = "A word:\n\n";
  for (size_t i = 0; i < kilobytes * 1024; ++i) text += char('a' + i % 26);
  return text + "\n";
}

orv::Result<> export_pdf(const std::string& text, const fs::path& dir) {
  orv_zivu::output::ExportRequest request;
  request.destination = dir / "out.pdf";
  request.temporary_base = dir / "work";
  auto out = orv_zivu::output::write_export_files(orv_zivu::output::ExportFormat::Pdf, text, std::nullopt, request);
  if (!out) return orv::fail(std::move(out).error());
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 0);
  const fs::path dir = fs::temp_directory_path() / fmt::format("orv-bench-pdf-export-{}", ::getpid());
  fs::create_directories(dir);
  auto document = [](std::string_view kind, size_t n) {
    return kind == "word" ? word_document(n) : kind == "mixed" ? mixed_document(n) : headings_document(n);
  };
  if (argc == 4 && std::strcmp(argv[1], "--once") == 0) {
    const std::string text = document(argv[2], std::strtoull(argv[3], nullptr, 10));
    const double ms = orv_bench::timed([&] {
      if (auto r = export_pdf(text, dir); !r) fmt::print(stderr, "bench-pdf-export: {}\n", r.error().text());
    });
    fmt::print("bench-pdf-export: {} {} exported in {:.0f} ms, {} bytes\n", argv[2], argv[3], ms,
               fs::exists(dir / "out.pdf") ? fs::file_size(dir / "out.pdf") : 0);
    fs::remove_all(dir);
    return 0;
  }
  const size_t headings = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const size_t sections = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000;
  const size_t word_kb = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 128;
  if (headings == 0 || sections == 0 || word_kb == 0) {
    fmt::print(stderr, "usage: bench-pdf-export [headings [sections [word-kilobytes]]]\n");
    return 2;
  }
  int status = 0;
  for (auto [kind, n] : {std::pair<std::string_view, size_t>{"headings", headings}, {"mixed", sections}, {"word", word_kb}}) {
    const std::string small = document(kind, n), large = document(kind, 2 * n);
    std::vector<double> a, b;
    bool failed = false;
    auto run = [&](const std::string& text, std::vector<double>& into) {
      const double ms = orv_bench::timed([&] {
        if (auto r = export_pdf(text, dir); !r) {
          fmt::print(stderr, "bench-pdf-export: {}\n", r.error().text());
          failed = true;
        }
      });
      into.push_back(ms);
    };
    for (int round = 0; round < 3 && !failed; ++round) {
      run(small, a);
      run(large, b);
    }
    if (failed) {
      status = 1;
      continue;
    }
    const char* unit = kind == "word" ? "KB" : "";
    const double s = orv_bench::median(a), l = orv_bench::median(b);
    fmt::print("bench-pdf-export: {} {}{} in {:.0f} ms, {}{} in {:.0f} ms, ratio {:.2f} (2 grows with the input)\n", kind,
               n, unit, s, 2 * n, unit, l, l / s);
  }
  fs::remove_all(dir);
  return status;
}
