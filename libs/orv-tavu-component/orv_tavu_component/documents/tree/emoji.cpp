/*
 * Swaps shortcodes for emoji found by binary search in a table sorted by name. Whether a run's
 * shortcodes are swapped is settled once, at the first text shaped like one, and stored in the
 * EmojiState; later calls with that state follow it. A run may arrive in several calls, and they
 * must come in reading order, because the state carries the last character and whether visible
 * text has been seen.
 */
#include <orv_tavu_component/documents/tree/emoji.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>

#include <algorithm>
#include <cstring>

namespace orv_tavu_component::documents::tree {
namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '_';
}

// The length of the name after the ':' at i when a closing ':' follows it, else 0.
size_t name_after(std::string_view text, size_t i) {
  size_t j = i + 1;
  while (j < text.size() && is_name_char(text[j])) ++j;
  // ":+1:" read from 0 stops at j = 3 and gives 2; "::" has no name and gives 0.
  if (j == i + 1 || j >= text.size() || text[j] != ':') return 0;
  return j - i - 1;
}

// The character that ends just before text[end].
char32_t last_char(std::string_view text, size_t end) { return chars::decode_at(text, chars::previous_start(text, end)).first; }

bool has_visible(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return !chars::is_html_space(c); });
}

}  // namespace

std::optional<std::string_view> emoji_for_name(std::string_view name) {
  std::size_t lo = 0, hi = emoji_table_size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (emoji_entry(mid).name < name) lo = mid + 1;
    else hi = mid;
  }
  if (lo == emoji_table_size() || emoji_entry(lo).name != name) return std::nullopt;
  return emoji_entry(lo).emoji;
}

std::string emoji_for_shortcode(EmojiState& state, std::string_view text) {
  if (state.decision == EmojiDecision::Undecided) {
    size_t p = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == ':' && name_after(text, i) > 0) {
        p = i;
        break;
      }
    }
    if (p == std::string_view::npos) {
      state.text_seen = state.text_seen || has_visible(text);
      if (!text.empty()) state.last = last_char(text, text.size());
      return std::string(text);
    }
    state.text_seen = state.text_seen || has_visible(text.substr(0, p));
    if (p > 0) state.last = last_char(text, p);
    // After visible text, only a plain space directly before the colon allows replacing:
    // "10:30:45" has the shape of a shortcode but '0' comes before it, so the run is kept.
    if (state.text_seen) {
      state.decision = state.last == U' ' ? EmojiDecision::Replace : EmojiDecision::Keep;
    } else {
      state.decision = EmojiDecision::Replace;
    }
  }
  if (state.decision == EmojiDecision::Keep) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ':') {
      size_t n = name_after(text, i);
      if (n > 0) {
        if (auto e = emoji_for_name(text.substr(i + 1, n))) {
          out += *e;
          // Steps over the name and both colons. After an unknown name the closing colon is still
          // tried as the next opening one.
          i += n + 2;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace orv_tavu_component::documents::tree
