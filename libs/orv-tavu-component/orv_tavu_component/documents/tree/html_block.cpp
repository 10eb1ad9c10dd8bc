/*
 * Turns raw HTML into rich text, one inline tag at a time or a whole block. The block reader walks
 * from one '<' to the next, passing the text between to the builder and each tag to a handler that
 * picks block or inline treatment. Collapsed white space and block breaks are not written at once
 * but owed in the builder's single pending separator, which goes out just before the next visible
 * character or opening inline tag. When the source range is usable, a line map ties visible text
 * back to its source bytes.
 */
#include <orv_tavu_component/documents/tree/html_block.hpp>

#include <orv_tavu_component/documents/tree/chars.hpp>
#include <orv_tavu_component/documents/tree/html_tag.hpp>

#include <orv/log.hpp>

#include <algorithm>

namespace orv_tavu_component::documents::tree {
namespace {

constexpr const char* kTarget = "orv_tavu_component::documents::tree::html_block";

template <size_t N>
bool in_set(const std::string_view (&set)[N], std::string_view name) {
  return std::find(std::begin(set), std::end(set), name) != std::end(set);
}

constexpr std::string_view kRawText[] = {"xmp",      "title",    "style",    "iframe",   "script",
                                         "noembed",  "textarea", "noframes", "plaintext"};
constexpr std::string_view kBlockNames[] = {
    "p",      "dl",     "dd",     "dt",     "h1",     "h2",      "h3",      "h4",       "h5",
    "h6",     "hr",     "li",     "ol",     "tr",     "ul",      "div",     "nav",      "pre",
    "main",   "aside",  "table",  "center", "figure", "footer",  "header",  "address",  "article",
    "details", "section", "summary", "blockquote", "figcaption"};
constexpr std::string_view kExtraClosers[] = {"dir",    "form",   "menu",    "dialog",  "hgroup",
                                              "search", "listing", "fieldset"};

bool is_raw_text(std::string_view n) { return in_set(kRawText, n); }
bool is_block_name(std::string_view n) { return in_set(kBlockNames, n); }
// A tr is laid out as a block but leaves an open p alone.
bool is_paragraph_closer(std::string_view n) { return (is_block_name(n) && n != "tr") || in_set(kExtraClosers, n); }

bool is_open(const InlineBuilder& b, std::string_view name) {
  auto it = b.open_counts.find(std::string(name));
  return it != b.open_counts.end() && it->second > 0;
}

void owe_line_break(InlineBuilder& b) {
  const std::string& t = b.rich.text;
  if (t.empty() || t.back() == '\n') return;
  // A line break takes over an owed space but keeps the depth recorded for it, so elements opened
  // since then are still recognised.
  if (b.pending.ch == 0) b.pending.depth = b.stack.size();
  b.pending.ch = '\n';
}

void flush_separator(InlineBuilder& b) {
  if (b.pending.ch == 0) return;
  b.rich.text += b.pending.ch;
  // Elements opened after the separator was owed sit at or above its depth. Their start moves past
  // it, so their spans do not cover it.
  for (size_t i = b.pending.depth; i < b.stack.size(); ++i) b.stack[i].start = b.rich.text.size();
  b.pending = PendingSeparator{};
}

void implied_end_tags(InlineBuilder& b, std::string_view name) {
  bool item = name == "li" && is_open(b, "li");
  bool term = (name == "dd" || name == "dt") && (is_open(b, "dd") || is_open(b, "dt"));
  if (item || term) {
    for (size_t i = b.stack.size(); i-- > 0;) {
      const std::string& n = b.stack[i].name;
      if (item ? n == "li" : (n == "dd" || n == "dt")) {
        // The name is copied because n refers into the stack that close_element works on.
        std::string found = n;
        close_element(b, found);
        break;
      }
      // Another block in between ends the search: in "<ul><li><ul><li>" the inner ul keeps the
      // second li from closing the first.
      if (is_block_name(n) && n != "p" && n != "div" && n != "address") break;
    }
  }
  if (is_paragraph_closer(name) && is_open(b, "p")) {
    owe_line_break(b);
    close_element(b, "p");
  }
}

struct BlockReader {
  InlineBuilder& b;
  std::string_view value;
  std::string_view source;
  size_t source_start;
  std::optional<LineMap> map;

  void text_run(size_t start, size_t end) {
    std::string_view run = value.substr(start, end - start);
    if (run.empty()) return;
    bool visible = std::any_of(run.begin(), run.end(), [](char c) { return !chars::is_html_space(c); });
    if (visible) {
      std::optional<size_t> s = map ? map_value_offset(*map, start) : std::nullopt;
      std::optional<size_t> e = map ? map_value_offset(*map, end) : std::nullopt;
      if (s && e && *s <= *e) {
        // The piece is placed at the current end of the text, before an owed separator goes out,
        // so that separator can be the first character after its position.
        b.rich.pieces.push_back(SourcePiece{source_start + *s, source_start + *e, b.rich.text.size(), PieceKind::Html});
      } else {
        orv::log_warn(kTarget, "markdown: an HTML block's text lost its source");
      }
    }
    std::string decoded = decode_references(run, false);
    // Shortcodes inside an open code element stay as written.
    if (!is_open(b, "code")) decoded = emoji_for_shortcode(b.emoji, decoded);
    for (char c : decoded) {
      if (chars::is_html_space(c)) {
        const std::string& t = b.rich.text;
        // Only the first white space character of a run owes a space, and none is owed at the
        // start, after a line break or when a break is already owed.
        if (b.pending.ch == 0 && !t.empty() && t.back() != '\n') b.pending = PendingSeparator{' ', b.stack.size()};
      } else {
        flush_separator(b);
        b.rich.text += c;
      }
    }
  }

  void apply_tag(const HtmlTag& tag, size_t start, size_t end) {
    const std::string& name = tag.name;
    if (is_raw_text(name)) {
      // The tag itself is shown as text, since these elements are not interpreted.
      text_run(start, end);
    } else if (is_block_name(name)) {
      // Opening and closing tags both owe a break, but only one can be pending: "<p>a</p><p>b</p>"
      // gives "a\nb".
      owe_line_break(b);
      if (tag.closing) {
        close_element(b, name);
      } else {
        implied_end_tags(b, name);
        if (name == "hr") reset_emoji(b);
        else open_element(b, name, std::nullopt, std::nullopt);
      }
    } else if (tag.closing) {
      if (name == "br") b.pending = PendingSeparator{};
      // Other closing tags leave the separator owed, so in "<b>y </b>z" the space is written after
      // b has closed.
      apply_inline_html(b, value.substr(start, end - start));
    } else if (is_paragraph_closer(name)) {
      implied_end_tags(b, name);
      apply_inline_html(b, value.substr(start, end - start));
    } else if (name == "br") {
      // The br writes its own line break at once, so an owed separator is dropped: "a <br>b" gives
      // "a\nb".
      b.pending = PendingSeparator{};
      apply_inline_html(b, value.substr(start, end - start));
    } else {
      // Written before the element opens, so the space in "x <b>y</b>" stays outside the bold
      // text.
      flush_separator(b);
      apply_inline_html(b, value.substr(start, end - start));
    }
  }

  void read() {
    size_t i = 0;
    while (i < value.size()) {
      size_t lt = value.find('<', i);
      if (lt == std::string_view::npos) {
        text_run(i, value.size());
        return;
      }
      text_run(i, lt);
      std::string_view at = value.substr(lt);
      if (at.starts_with("<!--")) {
        size_t close = value.find("-->", lt + 4);
        reset_emoji(b);
        // A comment with no end hides the rest of the block.
        if (close == std::string_view::npos) return;
        i = close + 3;
        continue;
      }
      char next = at.size() > 1 ? at[1] : '\0';
      bool letter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
      // A '<' that cannot begin a tag, as in "a < b", is shown as a character and reading goes on
      // after it.
      if (at.size() == 1 || !(letter || next == '/' || next == '!' || next == '?')) {
        text_run(lt, lt + 1);
        i = lt + 1;
        continue;
      }
      auto [closed, len] = find_tag_end(at);
      if (!closed) return;
      auto tag = read_inline_html(at.substr(0, len));
      // Declarations such as "<!DOCTYPE html>" give no tag and show nothing.
      if (!tag) reset_emoji(b);
      else apply_tag(*tag, lt, lt + len);
      i = lt + len;
    }
  }
};

}  // namespace

void apply_inline_html(InlineBuilder& b, std::string_view text) {
  auto tag = read_inline_html(text);
  if (!tag) {
    reset_emoji(b);
    return;
  }
  const std::string& name = tag->name;
  if (is_raw_text(name)) {
    append_text(b, decode_references(text, false));
    return;
  }
  if (name == "br") {
    reset_emoji(b);
    b.rich.text += '\n';
    return;
  }
  auto style = tag_style(name);
  if (!style) {
    reset_emoji(b);
    return;
  }
  if (tag->closing) {
    reset_emoji(b);
    close_element(b, name);
    return;
  }
  if (name == "a") {
    auto href = std::find_if(tag->attributes.begin(), tag->attributes.end(),
                             [](const HtmlAttribute& a) { return a.name == "href"; });
    // An a without href is opened with no style or address, so that its closing tag still has an
    // element to match.
    if (href == tag->attributes.end()) open_element(b, name, std::nullopt, std::nullopt);
    else open_element(b, name, InlineStyle::Link, href->value);
    return;
  }
  open_element(b, name, style, std::nullopt);
}

std::pair<bool, size_t> find_tag_end(std::string_view text) {
  char quote = 0;
  char last = 0;  // the last character outside white space
  for (size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0, last = c;
      continue;
    }
    if (c == '>') return {true, i + 1};
    // A quote opens a quoted value only after '=', white space between them allowed. The '>' in
    // title="a>b" is therefore skipped, while the stray quote in "<a b'>" does not hide the end of
    // the tag.
    if ((c == '"' || c == '\'') && last == '=') {
      quote = c;
      continue;
    }
    if (!chars::is_html_space(c)) last = c;
  }
  return {false, text.size()};
}

RichText read_html_block(std::string_view value, std::string_view source, size_t source_start, size_t source_end) {
  InlineBuilder b;
  BlockReader reader{b, value, source, source_start, std::nullopt};
  auto boundary = [&](size_t at) {
    return at == source.size() || (at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) != 0x80);
  };
  // The range must lie in the source and not cut a UTF-8 character. Otherwise no map is made, and
  // the text is still read but without source pieces.
  if (source_start <= source_end && source_end <= source.size() && boundary(source_start) && boundary(source_end)) {
    reader.map = line_map(value, source.substr(source_start, source_end - source_start));
  }
  reader.read();
  // A separator still owed has no text to separate, so it is dropped.
  b.pending = PendingSeparator{};
  finish_open_elements(b);
  return std::move(b.rich);
}

}  // namespace orv_tavu_component::documents::tree
