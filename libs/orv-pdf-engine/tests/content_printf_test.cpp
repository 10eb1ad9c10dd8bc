// The PDF layer's own writer of MuPDF's formatted appends (shim/orv_shim/buffer_printf.c) against
// MuPDF's formatter: the same bytes for every format the content writer uses, and the formats it
// does not write handed on whole. fz_append_printf is the layer's writer here, as in the worker;
// fz_append_vprintf is MuPDF's.
#include <gtest/gtest.h>

#include <mupdf/fitz.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

class ContentPrintf : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    ASSERT_NE(ctx_, nullptr);
    ours_ = fz_new_buffer(ctx_, 64);
    theirs_ = fz_new_buffer(ctx_, 64);
  }
  void TearDown() override {
    fz_drop_buffer(ctx_, ours_);
    fz_drop_buffer(ctx_, theirs_);
    fz_drop_context(ctx_);
  }

  static std::string text_of(fz_context* ctx, fz_buffer* buffer) {
    unsigned char* data = nullptr;
    size_t n = fz_buffer_storage(ctx, buffer, &data);
    return std::string(reinterpret_cast<const char*>(data), n);
  }

  static void theirs(fz_context* ctx, fz_buffer* buffer, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    fz_append_vprintf(ctx, buffer, fmt, args);
    va_end(args);
  }

  // Both writers append to a buffer that already holds text, as the content writer's does.
  template <typename... Args>
  void expect_same(const char* fmt, Args... args) {
    fz_clear_buffer(ctx_, ours_);
    fz_clear_buffer(ctx_, theirs_);
    fz_append_string(ctx_, ours_, "q ");
    fz_append_string(ctx_, theirs_, "q ");
    fz_append_printf(ctx_, ours_, fmt, args...);
    theirs(ctx_, theirs_, fmt, args...);
    EXPECT_EQ(text_of(ctx_, ours_), text_of(ctx_, theirs_)) << "format \"" << fmt << "\"";
  }

  fz_context* ctx_ = nullptr;
  fz_buffer* ours_ = nullptr;
  fz_buffer* theirs_ = nullptr;
};

float float_of(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST_F(ContentPrintf, NumbersAreWrittenAsMuPdfWritesThem) {
  const double numbers[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 10, 100, 1000000, 16777216, 16777217, -12345678,
                            // where the shortest digits round: 1/3 is .33333334 as a nearest form, but
                            // MuPDF's conversion writes .33333335
                            1.0 / 3, 2.0 / 3, 0.1, 0.7, 1.005, 9.995, 99.99999, 0.000999999,
                            // page sizes and positions the content writer meets
                            595.2756, 841.8898, 56.6929, 11.0, 18.0, 14.0, 0.0001, 1e-6, 2.5e-7,
                            // the ends of float: the least, subnormal, the greatest, past it, and doubles
                            // that are no float
                            1e-45, -1e-45, 1.17549435e-38, 1e-40, FLT_MAX, -FLT_MAX, 1e30, 1e38, 1e39, 1e300,
                            -1e300, 1e-300, 0.1 + 1e-12, std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), std::nan(""), -std::nan("")};
  for (double x : numbers) {
    expect_same("%g", x);
    expect_same("%g %g Td\n", x, -x);
  }
  // A sweep of bit patterns across every exponent, both signs, each written beside the one
  // before, so that numbers the writer remembers are written again after others took their place.
  double before = 0;
  for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521) {
    double x = float_of(static_cast<std::uint32_t>(bits));
    expect_same("%g %g", x, before);
    before = x;
  }
}

TEST_F(ContentPrintf, IntegersGlyphCodesAndMatricesAreWrittenAsMuPdfWritesThem) {
  const int integers[] = {0, 1, -1, 9, 10, -10, 42, 255, 256, 4095, 65535, 65536, 0x7fffffff, -0x7fffffff - 1};
  for (int v : integers) {
    expect_same(">%d<", v);
    expect_same("/F%d %g Tf\n", v, 11.0);
    expect_same("%02x", v);
    expect_same("%04x", v);
    expect_same("%x", v);
    expect_same("%08x", v);
  }
  const fz_matrix matrices[] = {fz_identity, {1, 0, 0, -1, 72.5f, -0.25f}, {0.70710677f, 0.70710677f, -0.70710677f, 0.70710677f, 1e-7f, 1e7f},
                                {-0.0f, 1e-45f, FLT_MAX, -FLT_MAX, 1.0f / 3, 595.2756f}};
  for (const fz_matrix& m : matrices) {
    expect_same("%M Tm\n[<", &m);
    expect_same("%M cm\n", &m);
  }
}

TEST_F(ContentPrintf, FormatsItDoesNotWriteAreHandedToMuPdfWhole) {
  expect_same("%s and %d", "text", 3);
  expect_same("%5d|%05d|%u", -42, 42, 7u);
  expect_same("%g %% %d", 1.5, 2);
  expect_same("%n %g", "A name", 2.25);
  expect_same("%(%g", "a (string)", 0.5);
  expect_same("%C%g", 0x4e2d, 3.0);
  expect_same("%.2f %e", 1.0 / 3, 12345.678);
  expect_same("%ld %zx", static_cast<std::int64_t>(1) << 40, static_cast<size_t>(0xabcdef));
  expect_same("%010x", 0x1234);
}

// A format longer than the writer's own buffer goes out in pieces, the same bytes whole.
TEST_F(ContentPrintf, LongFormatsAreWrittenWhole) {
  const std::string fmt = std::string(300, 'a') + "%M " + std::string(250, 'b') + " %g %g %04x %d c\n" + std::string(600, 'c');
  const fz_matrix m = {1e-45f, -FLT_MAX, 1.0f / 3, 0.1f, 1e30f, -1e-30f};
  expect_same(fmt.c_str(), &m, -1e-44, 3.4e38, 0xbeef, -7);
}

}  // namespace
