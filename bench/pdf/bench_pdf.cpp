// Pages per second of one long HTML page exported by our client and worker, and printed by
// headless chromium (the baseline) in the same run; prints both and their ratio.
#include <orv_pdf_engine/client.hpp>

#include <orv/process.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string page_html() {
  std::string html = "<html><body><h1>Benchmark page</h1>";
  for (int i = 0; i < 400; ++i) {
    if (i % 40 == 0) html += fmt::format("<h2>Section {}</h2><table><tr><th>a</th><th>b</th></tr><tr><td>{}</td><td>{}</td></tr></table>", i / 40, i, i * i);
    html += fmt::format("<p>Paragraph {} with a sentence of ordinary words that fills most of a line, and then some more of them.</p>", i);
  }
  return html + "<p lang=\"zh-Hans\">中文文本</p></body></html>";
}

int count_pages(const fs::path& pdf) {
  std::ifstream in(pdf, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

std::optional<std::string> find_chromium() {
  for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"}) {
      std::string path = std::string(dir) + name;
      if (fs::exists(path)) return path;
    }
  }
  return std::nullopt;
}

}  // namespace

int main() {
  const int runs = 5;
  fs::path dir = fs::temp_directory_path() / fmt::format("orv-bench-pdf-{}", ::getpid());
  fs::create_directories(dir);
  std::ofstream(dir / "page.html") << page_html();

  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 0);
  int our_pages = 0;
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    auto client = orv_pdf_engine::PdfClient::launch();
    if (!client) return fmt::print(stderr, "bench-pdf: {}\n", client.error().text()), 1;
    if (auto r = client->html_to_pdf(dir, "page.html", dir / "ours.pdf"); !r)
      return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
    our_pages += count_pages(dir / "ours.pdf");
  }
  double ours = our_pages / std::chrono::duration<double>(Clock::now() - start).count();
  fmt::print("bench-pdf: ours {:.1f} pages/s ({} pages a run)\n", ours, our_pages / runs);

  auto chromium = find_chromium();
  if (!chromium) {
    fmt::print("bench-pdf: chromium not installed (scripts/install-deps --dev); baseline skipped\n");
  } else {
    int their_pages = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < runs; ++i) {
      auto out = orv::Command(*chromium)
                     .args({"--headless", "--disable-gpu", "--no-sandbox", "--no-pdf-header-footer",
                            "--print-to-pdf=" + (dir / "chromium.pdf").string(), "file://" + (dir / "page.html").string()})
                     .output();
      if (!out || !out->status.success()) return fmt::print(stderr, "bench-pdf: chromium failed\n"), 1;
      their_pages += count_pages(dir / "chromium.pdf");
    }
    double theirs = their_pages / std::chrono::duration<double>(Clock::now() - t0).count();
    fmt::print("bench-pdf: chromium {:.1f} pages/s ({} pages a run)\n", theirs, their_pages / runs);
    fmt::print("bench-pdf: ratio ours/chromium {:.2f}\n", theirs > 0 ? ours / theirs : 0.0);
  }
  fs::remove_all(dir);
  return 0;
}
