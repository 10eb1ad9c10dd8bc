// Emoji shortcodes (":smile:") replaced by their emoji, decided once per run of text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::documents::tree {

struct EmojiEntry {
  std::string_view name;
  std::string_view emoji;
};
// The catalogue, generated at build time from the pinned package: its entries sorted by name.
std::size_t emoji_table_size();
EmojiEntry emoji_entry(std::size_t i);

enum class EmojiDecision : uint8_t { Undecided, Replace, Keep };

struct EmojiState {
  std::optional<char32_t> last;
  bool text_seen = false;
  EmojiDecision decision = EmojiDecision::Undecided;
};

// The catalogue's emoji for a shortcode name ("smile", "+1"), or none.
std::optional<std::string_view> emoji_for_name(std::string_view name);

// Text with recognised shortcodes replaced, when the run's decision says so; updates the state.
std::string emoji_for_shortcode(EmojiState& state, std::string_view text);

}  // namespace orv_tavu_component::documents::tree
