// The PDF layer's builtin faces with their advances from the build's table
// (shim/orv_shim/builtin_advances.c) against the advances MuPDF reckons itself: in this program,
// as in the worker, fz_lookup_builtin_font and fz_new_font_from_memory are the layer's.
#include <gtest/gtest.h>

#include <mupdf/fitz.h>

#include <string>

extern "C" fz_font* __real_fz_new_font_from_memory(fz_context* ctx, const char* name, const unsigned char* data,
                                                   int len, int index, int use_glyph_bbox);

namespace {

// Every glyph of every style of the families the HTML layout sets text in, the table's answer
// against MuPDF's own, for a face made before any advance was asked and again after.
TEST(BuiltinAdvances, EveryGlyphAdvancesAsMuPdfReckonsIt) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
  ASSERT_NE(ctx, nullptr);
  int filled = 0;
  for (const char* family : {"Charis SIL", "Helvetica", "Courier", "Times"}) {
    for (int style = 0; style < 4; ++style) {
      int len = 0;
      const unsigned char* data = fz_lookup_builtin_font(ctx, family, style & 1, style >> 1, &len);
      ASSERT_NE(data, nullptr) << family;
      for (int round = 0; round < 2; ++round) {
        fz_font* ours = fz_new_font_from_memory(ctx, nullptr, data, len, 0, 0);
        fz_font* theirs = __real_fz_new_font_from_memory(ctx, nullptr, data, len, 0, 0);
        ASSERT_EQ(theirs->advance_cache, nullptr);
        filled += ours->advance_cache != nullptr;
        ASSERT_EQ(ours->glyph_count, theirs->glyph_count);
        for (int g = 0; g < theirs->glyph_count; ++g)
          ASSERT_EQ(fz_advance_glyph(ctx, ours, g, 0), fz_advance_glyph(ctx, theirs, g, 0))
              << family << " style " << style << " glyph " << g;
        // Past the last glyph and in vertical mode MuPDF answers as before.
        EXPECT_EQ(fz_advance_glyph(ctx, ours, theirs->glyph_count, 0), fz_advance_glyph(ctx, theirs, theirs->glyph_count, 0));
        EXPECT_EQ(fz_advance_glyph(ctx, ours, 3, 1), fz_advance_glyph(ctx, theirs, 3, 1));
        fz_drop_font(ctx, ours);
        fz_drop_font(ctx, theirs);
      }
    }
  }
  // Every one of those faces came with its advances.
  EXPECT_EQ(filled, 4 * 4 * 2);
  // A face of data the builtin lookup did not hand out is left to MuPDF.
  int len = 0;
  const unsigned char* data = fz_lookup_builtin_font(ctx, "Charis SIL", 0, 0, &len);
  std::string copy(reinterpret_cast<const char*>(data), len);
  fz_font* other = fz_new_font_from_memory(ctx, nullptr, reinterpret_cast<const unsigned char*>(copy.data()), len, 0, 0);
  EXPECT_EQ(other->advance_cache, nullptr);
  fz_drop_font(ctx, other);
  fz_drop_context(ctx);
}

}  // namespace
