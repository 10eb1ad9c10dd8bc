// The one size rule for pictures, on screen and in written pages: a picture of more pixels than
// the limit is read at a reduced size of the same shape, so a small file that inflates to
// gigabytes neither fails to show nor swells a page.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

// 4096 x 4096: 64 MiB of pixels decoded, finer than a printed page needs.
inline constexpr std::uint64_t kPictureMaxPixels = std::uint64_t(4096) * 4096;

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The size a picture is read at: its own within the limit, else the largest of its shape within
// it (each side at least 1 pixel).
inline PictureSize picture_read_size(PictureSize natural, std::uint64_t max_pixels = kPictureMaxPixels) {
  const std::uint64_t pixels = std::uint64_t(natural.width) * natural.height;
  if (pixels <= max_pixels) return natural;
  const double scale = std::sqrt(double(max_pixels) / double(pixels));
  auto side = [&](std::uint32_t v) {
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(double(v) * scale + 1e-6)));
  };
  PictureSize out{side(natural.width), side(natural.height)};
  // A side held at one pixel leaves the other too long; rounding may leave a pixel too many.
  if (out.height == 1) out.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(out.width, max_pixels));
  if (out.width == 1) out.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(out.height, max_pixels));
  while (std::uint64_t(out.width) * out.height > max_pixels) {
    if (out.width >= out.height) --out.width;
    else --out.height;
  }
  return out;
}

}  // namespace orv
