// Pages per second of one long HTML page exported by our client and worker, and printed by
// headless chromium (the baseline), the two in turns on a page both break into the same pages, at
// 20 and at 200 pages, each side's median run, with the size of each side's file (ours written
// compressed, as chromium writes its own); then every page of a 100-page PDF rendered at 150 dpi by the worker, as tiles and as PNG files,
// against `mutool draw` of the same pages in the same run. Prints each figure and the ratios.
#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/payload.hpp>

#include <orv/process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A4 pages that both engines break alike: our margins for the printed page, one-line paragraphs
// and headings on a fixed line height, so each page holds the same lines in both.
constexpr int kLinesPerPage = 40;

std::string page_html(int pages) {
  std::string html =
      "<html><head><style>@page { size: A4; margin: 20mm } body { margin: 0; font-size: 11pt; line-height: 18pt }"
      " h2 { font-size: 14pt; line-height: 18pt; margin: 0 } p { margin: 0 }</style></head><body>";
  // Half a page short of the last page's end, so that a line more or less a page changes nothing.
  int lines = 0;
  for (int i = 0; lines < kLinesPerPage * pages - kLinesPerPage / 2; ++i, ++lines) {
    if (i % (kLinesPerPage - 1) == 0) html += fmt::format("<h2>Section {}</h2>", i / (kLinesPerPage - 1)), ++lines;
    html += fmt::format("<p>Paragraph {}: a line of ordinary words, and a few more of them.</p>", i);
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

orv::Result<std::uint64_t> first_u64(orv::Result<std::vector<std::uint8_t>> reply) {
  auto bytes = ORV_TRY(std::move(reply));
  orv_ipc::PayloadReader r(bytes);
  return r.get_u64();
}

std::optional<std::string> find_mutool() {
  for (const char* path : {"/usr/bin/mutool", "/usr/local/bin/mutool"})
    if (fs::exists(path)) return std::string(path);
  return std::nullopt;
}

// Every page of a PDF of at least 100 pages (set from HTML by the worker) rendered at 150 dpi.
int render_pages(const fs::path& dir) {
  constexpr int pages = 100;
  constexpr float dpi = 150;
  std::string html = "<html><body>";
  for (int i = 0; i < pages; ++i) {
    html += fmt::format("<h1>Page {}</h1><table><tr><th>a</th><th>b</th></tr><tr><td>{}</td><td>{}</td></tr></table>", i, i, i * i);
    for (int k = 0; k < 20; ++k)
      html += fmt::format("<p>Paragraph {} of page {}, with a sentence of ordinary words that fills most of a line, and then some more of them.</p>", k, i);
  }
  std::ofstream(dir / "long.html") << html + "</body></html>";
  auto client = orv_pdf_engine::PdfClient::launch();
  if (!client) return fmt::print(stderr, "bench-pdf: {}\n", client.error().text()), 1;
  if (auto r = client->html_to_pdf(dir, "long.html", dir / "long.pdf"); !r)
    return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
  orv_ipc::PayloadWriter open;
  open.put_text((dir / "long.pdf").string());
  auto handle = first_u64(client->call(1, open.bytes()));
  if (!handle) return fmt::print(stderr, "bench-pdf: {}\n", handle.error().text()), 1;
  auto request = [&] {
    orv_ipc::PayloadWriter w;
    w.put_u64(*handle).put_u64(UINT64_MAX);
    return w;
  };
  auto count = first_u64(client->call(3, request().bytes()));
  if (!count || *count < pages) return fmt::print(stderr, "bench-pdf: the long page set as fewer than {} pages\n", pages), 1;

  std::uint32_t scale_bits;
  float scale = dpi / 72;
  std::memcpy(&scale_bits, &scale, 4);
  auto t0 = Clock::now();
  for (int p = 0; p < pages; ++p) {
    // An A4 page at 150 dpi: 1240 x 1754 pixels.
    auto w = request();
    w.put_u64(p).put_u64(scale_bits).put_u64(0).put_u64(0).put_u64(0).put_u64(1240).put_u64(1754);
    if (auto r = client->call(5, w.bytes()); !r) return fmt::print(stderr, "bench-pdf: tile: {}\n", r.error().text()), 1;
  }
  double tiles = pages / std::chrono::duration<double>(Clock::now() - t0).count();
  std::uint32_t dpi_bits;
  std::memcpy(&dpi_bits, &dpi, 4);
  t0 = Clock::now();
  for (int p = 0; p < pages; ++p) {
    auto w = request();
    w.put_u64(p).put_u64(dpi_bits).put_text((dir / fmt::format("ours-{}.png", p)).string());
    if (auto r = client->call(54, w.bytes()); !r) return fmt::print(stderr, "bench-pdf: page image: {}\n", r.error().text()), 1;
  }
  double images = pages / std::chrono::duration<double>(Clock::now() - t0).count();
  fmt::print("bench-pdf: ours {:.1f} pages/s as tiles, {:.1f} pages/s as PNG files (150 dpi, {} pages)\n", tiles, images, pages);

  auto mutool = find_mutool();
  if (!mutool) {
    fmt::print("bench-pdf: mutool not installed; baseline skipped\n");
    return 0;
  }
  auto run = [&](const std::string& format, const std::string& out) {
    auto t = Clock::now();
    auto done = orv::Command(*mutool)
                    .args({"draw", "-q", "-r", "150", "-F", format, "-o", (dir / out).string(), (dir / "long.pdf").string(),
                           fmt::format("1-{}", pages)})
                    .output();
    if (!done || !done->status.success()) return -1.0;
    return pages / std::chrono::duration<double>(Clock::now() - t).count();
  };
  double raw = run("pam", "theirs-%d.pam");
  double png = run("png", "theirs-%d.png");
  if (raw < 0 || png < 0) return fmt::print(stderr, "bench-pdf: mutool draw failed\n"), 1;
  fmt::print("bench-pdf: mutool draw {:.1f} pages/s as raw pixels, {:.1f} pages/s as PNG files\n", raw, png);
  fmt::print("bench-pdf: ratio ours/mutool {:.2f} for pixels, {:.2f} for PNG files\n", tiles / raw, images / png);
  return 0;
}

// The middle of a side's runs (the mean of the two middle ones for an even count).
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The seconds and the pages of every timed run of one side, and the size of its last file.
struct Side {
  std::vector<double> seconds;
  int pages = 0;
  std::uintmax_t bytes = 0;
};

}  // namespace

// `bench-pdf --ours N` runs only our export of the 20-page page, N times, for a profiler to watch.
int main(int argc, char** argv) {
  const int runs = 5;
  int ours_only = argc == 3 && std::strcmp(argv[1], "--ours") == 0 ? std::atoi(argv[2]) : 0;
  fs::path dir = fs::temp_directory_path() / fmt::format("orv-bench-pdf-{}", ::getpid());
  fs::create_directories(dir);
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 0);

  // One export as the editor makes it: a worker started, the page set, the worker gone.
  auto ours = [&]() -> orv::Result<fs::path> {
    auto client = ORV_TRY(orv_pdf_engine::PdfClient::launch());
    ORV_TRY(client.html_to_pdf(dir, "page.html", dir / "ours.pdf"));
    return dir / "ours.pdf";
  };
  auto chromium = find_chromium();
  auto theirs = [&]() -> orv::Result<fs::path> {
    auto out = ORV_TRY(orv::Command(*chromium)
                           .args({"--headless", "--disable-gpu", "--no-sandbox", "--no-pdf-header-footer",
                                  "--user-data-dir=" + (dir / "chromium-profile").string(),
                                  "--print-to-pdf=" + (dir / "chromium.pdf").string(),
                                  "file://" + (dir / "page.html").string()})
                           .output());
    if (!out.status.success()) return orv::fail(orv::ErrorKind::Other, "chromium failed");
    return dir / "chromium.pdf";
  };
  // The pages are counted after the clock stops: reading the file back is the bench's check,
  // not part of either export, and a regex over the larger file would be charged to one alone.
  auto timed = [](auto& run, Side& side) -> orv::Result<> {
    auto t0 = Clock::now();
    fs::path pdf = ORV_TRY(run());
    side.seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    side.pages = count_pages(pdf);
    side.bytes = fs::file_size(pdf);
    return {};
  };
  if (ours_only > 0) {
    std::ofstream(dir / "page.html") << page_html(20);
    Side side;
    for (int i = 0; i < ours_only; ++i)
      if (auto r = timed(ours, side); !r) return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
    fmt::print("bench-pdf: ours {:.1f} pages/s ({} runs, median)\n", side.pages / median(side.seconds), ours_only);
    fs::remove_all(dir);
    return 0;
  }
  if (!chromium) fmt::print("bench-pdf: chromium not installed (scripts/install-deps --dev); baseline skipped\n");
  for (int pages : {20, 200}) {
    std::ofstream(dir / "page.html", std::ios::trunc) << page_html(pages);
    // A first run of each, untimed, so that neither side pays for a cold start alone.
    if (auto r = ours(); !r) return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
    if (chromium) (void)theirs();
    // The two take turns, so that a change of the machine's load falls on both.
    Side our_side, their_side;
    for (int i = 0; i < runs; ++i) {
      if (auto r = timed(ours, our_side); !r) return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
      if (!chromium) continue;
      if (auto r = timed(theirs, their_side); !r) return fmt::print(stderr, "bench-pdf: {}\n", r.error().text()), 1;
    }
    double our_rate = our_side.pages / median(our_side.seconds);
    fmt::print("bench-pdf: {} pages: ours {:.1f} pages/s ({} pages, {:.0f} KB; median of {} runs)\n", pages, our_rate,
               our_side.pages, our_side.bytes / 1024.0, runs);
    if (!chromium) continue;
    double their_rate = their_side.pages / median(their_side.seconds);
    fmt::print("bench-pdf: {} pages: chromium {:.1f} pages/s ({} pages, {:.0f} KB; median of {} runs)\n", pages,
               their_rate, their_side.pages, their_side.bytes / 1024.0, runs);
    if (our_side.pages != their_side.pages)
      fmt::print("bench-pdf: the two set the page as different page counts, so pages/s are not alike\n");
    fmt::print("bench-pdf: {} pages: ratio ours/chromium {:.2f} (goal >= 20), size ours/chromium {:.2f}\n", pages,
               our_rate / their_rate, static_cast<double>(our_side.bytes) / static_cast<double>(their_side.bytes));
  }
  int rendered = render_pages(dir);
  fs::remove_all(dir);
  return rendered;
}
