// A PDF as a reader sees it: the first page drawn by mutool into pixels, and where mutool finds
// each character on it. Tests check what a page shows with these, not only the text it holds.
#pragma once

#include <orv/file_io.hpp>
#include <orv/utf8_append.hpp>
#include <orv/process.hpp>

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_zivu::testing {

inline bool mutool_installed() {
  auto out = orv::Command("sh").arg("-c").arg("command -v mutool").output();
  return out && out->status.success();
}

// Page 1 drawn at `dpi`; coordinates in pixels from the top left.
struct DrawnPage {
  int width = 0, height = 0;
  double dpi = 72;
  std::vector<std::uint8_t> rgb;

  int px(double points) const { return static_cast<int>(points * dpi / 72.0 + 0.5); }
  // The darkest channel of a pixel; 255 is white.
  int darkest(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return std::min({rgb[at], rgb[at + 1], rgb[at + 2]});
  }
  bool ink(int x, int y) const { return darkest(x, y) < 235; }
  // A highlighter's yellow: red and green high, blue low.
  bool yellow(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return rgb[at] > 200 && rgb[at + 1] > 200 && rgb[at + 2] < 120;
  }
  bool dark(int x, int y) const { return darkest(x, y) < 120; }
  // The share of inked pixels in a box.
  double coverage(int x0, int y0, int x1, int y1) const {
    int inked = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++all) inked += ink(x, y) ? 1 : 0;
    return all ? static_cast<double>(inked) / all : 0;
  }
};

inline std::optional<DrawnPage> draw_first_page(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                                                double dpi, std::string* error) {
  const std::filesystem::path out = folder / "page.pnm";
  auto drawn = orv::Command("mutool")
                   .args({"draw", "-q", "-r", fmt::format("{}", dpi), "-c", "rgb", "-o", out.string(), pdf.string(), "1"})
                   .output();
  if (!drawn || !drawn->status.success()) {
    *error = drawn ? drawn->err : drawn.error().text();
    return std::nullopt;
  }
  auto bytes = orv::read_file(out);
  if (!bytes) {
    *error = bytes.error().text();
    return std::nullopt;
  }
  const std::string_view s(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // "P6\n{w} {h}\n255\n" and the pixels.
  DrawnPage page;
  page.dpi = dpi;
  int maxval = 0, read = 0;
  if (std::sscanf(std::string(s.substr(0, 64)).c_str(), "P6 %d %d %d%n", &page.width, &page.height, &maxval, &read) != 3 ||
      maxval != 255) {
    *error = "not a P6 picture";
    return std::nullopt;
  }
  const size_t pixels = static_cast<size_t>(page.width) * page.height * 3;
  if (s.size() < read + 1 + pixels) {
    *error = "a short picture";
    return std::nullopt;
  }
  page.rgb.assign(bytes->begin() + read + 1, bytes->begin() + read + 1 + pixels);
  return page;
}

// A character where mutool places it on page 1, in points from the top left.
struct PlacedChar {
  std::string c;
  double left = 0, right = 0, top = 0, bottom = 0;
  double baseline = 0;
};

struct PlacedLine {
  std::string text;
  std::vector<PlacedChar> chars;
  double left() const { return chars.empty() ? 0 : chars.front().left; }
  double right() const { return chars.empty() ? 0 : chars.back().right; }
  double baseline() const { return chars.empty() ? 0 : chars.front().baseline; }
};

namespace detail {
inline std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = fmt::format(" {}=\"", name);
  size_t at = tag.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  size_t end = tag.find('"', at);
  std::string v(tag.substr(at, end - at));
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out += v[i];
      continue;
    }
    size_t semi = v.find(';', i);
    std::string_view entity = std::string_view(v).substr(i + 1, semi - i - 1);
    if (entity.starts_with("#x")) {
      // A character mutool writes by number (every one past ASCII), as UTF-8.
      const unsigned long c = std::stoul(std::string(entity.substr(2)), nullptr, 16);
      orv::append_utf8(out, static_cast<char32_t>(c));
    } else {
      out += entity == "amp" ? "&" : entity == "lt" ? "<" : entity == "gt" ? ">" : entity == "quot" ? "\"" : "'";
    }
    i = semi;
  }
  return out;
}
}  // namespace detail

// The text lines of page 1, in mutool's reading order.
inline std::optional<std::vector<PlacedLine>> placed_lines(const std::filesystem::path& pdf, std::string* error) {
  auto out = orv::Command("mutool").args({"draw", "-q", "-F", "stext", "-o", "-", pdf.string(), "1"}).output();
  if (!out || !out->status.success()) {
    *error = out ? out->err : out.error().text();
    return std::nullopt;
  }
  std::vector<PlacedLine> lines;
  std::string_view s = out->out;
  size_t at = 0;
  while ((at = s.find('<', at)) != std::string_view::npos) {
    size_t end = s.find('>', at);
    std::string_view tag = s.substr(at, end - at + 1);
    at = end;
    if (tag.starts_with("<line ")) {
      lines.emplace_back();
    } else if (tag.starts_with("<char ") && !lines.empty()) {
      PlacedChar c;
      c.c = detail::attribute(tag, "c");
      double q[8] = {};
      if (std::sscanf(detail::attribute(tag, "quad").c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &q[0], &q[1], &q[2],
                      &q[3], &q[4], &q[5], &q[6], &q[7]) != 8)
        continue;
      c.left = q[0], c.top = q[1], c.right = q[2], c.bottom = q[5];
      c.baseline = std::stod(detail::attribute(tag, "y"));
      lines.back().text += c.c;
      lines.back().chars.push_back(std::move(c));
    }
  }
  return lines;
}

// The first line holding `words`, or none.
inline const PlacedLine* line_with(const std::vector<PlacedLine>& lines, std::string_view words) {
  for (const PlacedLine& l : lines)
    if (l.text.find(words) != std::string::npos) return &l;
  return nullptr;
}

}  // namespace orv_zivu::testing
