// Helpers of the PDF tests: a fresh folder per test and a run of the real worker on raw input.
#pragma once

#include <orv/process.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pdf_test {

using Bytes = std::vector<std::uint8_t>;

inline std::filesystem::path fresh_folder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("orv-pdf-test-" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Whether a program can be started at all; tests that read a copy with an outside tool decide
// their skip from it before the worker runs.
inline bool installed(const char* program) { return orv::Command(program).arg("--version").output().has_value(); }

// A small red PNG picture.
std::string png_picture(int width, int height);

// A PNG file as read back: eight-bit RGB pixels, rows from the top, and its pHYs chunk in pixels
// a metre (0 when it has none). `ok` is false for anything else.
struct PngImage {
  bool ok = false;
  int width = 0, height = 0;
  std::uint32_t x_per_metre = 0, y_per_metre = 0;
  std::string rgb;
};
PngImage read_png(const std::string& bytes);

}  // namespace pdf_test
