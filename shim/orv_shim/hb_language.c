/* HarfBuzz's language lookup as MuPDF's HTML layout calls it, remembered for the last name. The
 * layout asks for the language of every string it measures and draws, nearly always the one it
 * asked for before, and each lookup lowercases the name and walks HarfBuzz's list of languages.
 * A language HarfBuzz hands out stays valid for the life of the process. The link sends MuPDF's
 * own calls here (--wrap). */
#include <hb.h>

#include <string.h>

hb_language_t __real_hb_language_from_string(const char *str, int len);
hb_language_t __wrap_hb_language_from_string(const char *str, int len);

/* Longer names are looked up every time. */
#define ORV_LANGUAGE_NAME_MAX 32

static char last_name[ORV_LANGUAGE_NAME_MAX];
static size_t last_length;
static hb_language_t last_language;

hb_language_t __wrap_hb_language_from_string(const char *str, int len) {
  if (!str) return __real_hb_language_from_string(str, len);
  size_t n = len < 0 ? strlen(str) : (size_t)len;
  if (last_language && n == last_length && memcmp(last_name, str, n) == 0) return last_language;
  hb_language_t language = __real_hb_language_from_string(str, len);
  if (n <= ORV_LANGUAGE_NAME_MAX && language) {
    memcpy(last_name, str, n);
    last_length = n;
    last_language = language;
  }
  return language;
}
