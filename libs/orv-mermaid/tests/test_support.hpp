// What the renderer's tests share: the installed fonts, and the text elements of an SVG read
// without regular expressions (libstdc++'s regex does not build cleanly under the sanitizers).
#pragma once

#include <orv_mermaid/fonts.hpp>

#include <orv/testing/log_capture.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orv_mermaid::test_support {

inline const FontDatabase& installed_fonts() {
  static const FontDatabase db = [] {
    FontDatabase f;
    f.load_system_fonts();
    return f;
  }();
  return db;
}

struct TextElement {
  std::string attributes;  // what stands between "<text " and ">"
  std::string content;     // as written, entities not decoded
};

inline std::vector<TextElement> text_elements(const std::string& svg) {
  std::vector<TextElement> out;
  for (std::size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    std::size_t close = svg.find('>', at);
    std::size_t end = svg.find("</text>", close);
    if (close == std::string::npos || end == std::string::npos) break;
    out.push_back({svg.substr(at + 6, close - at - 6), svg.substr(close + 1, end - close - 1)});
  }
  return out;
}

// The value of attribute `name` in an element's attribute text, empty when absent.
inline std::string attribute(const std::string& attributes, const std::string& name) {
  std::string key = name + "=\"";
  for (std::size_t at = attributes.find(key); at != std::string::npos; at = attributes.find(key, at + 1)) {
    if (at > 0 && attributes[at - 1] != ' ') continue;
    std::size_t start = at + key.size();
    return attributes.substr(start, attributes.find('"', start) - start);
  }
  return {};
}

using orv::testing::LogCapture;

}  // namespace orv_mermaid::test_support
