// The PDF layer's memory of HarfBuzz's language lookup (shim/orv_shim/hb_language.c) against
// HarfBuzz's own: hb_language_from_string is the layer's here, as in the worker.
#include <gtest/gtest.h>

#include <hb.h>

#include <string>

extern "C" hb_language_t __real_hb_language_from_string(const char* str, int len);

namespace {

// Names in turns and again, names that share a start, given whole or by a length that cuts them.
TEST(LanguageLookup, EveryNameGetsHarfBuzzsOwnLanguage) {
  struct Case {
    const char* name;
    int length;
  };
  const Case cases[] = {{"zh-Hans", -1}, {"zh-Hans", -1}, {"zh-Hant", -1}, {"zh-Hans", 2}, {"zh", -1}, {"ja", -1},
                        {"zh-Hans", -1}, {"EN", -1},      {"en", -1},      {"en-GB", 2},  {"en-GB", -1}, {"", -1},
                        {"ar", -1},      {"zh-Hans", 7},  {"ko", -1},      {"ko", 2},     {"zh-hans", -1}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      std::string shown = c.length < 0 ? c.name : std::string(c.name, c.length);
      EXPECT_EQ(hb_language_from_string(c.name, c.length), __real_hb_language_from_string(c.name, c.length))
          << "\"" << shown << "\"";
    }
  }
  std::string long_name(40, 'x');
  EXPECT_EQ(hb_language_from_string(long_name.c_str(), -1), __real_hb_language_from_string(long_name.c_str(), -1));
  EXPECT_EQ(hb_language_from_string("zh-Hans", -1), __real_hb_language_from_string("zh-Hans", -1));
}

}  // namespace
