// Zero-width spaces inside the long runs of a page's text, for the PDF layout.
#include <orv_zivu/output/breaks.hpp>

#include <array>
#include <vector>

namespace orv_zivu::output {
namespace {

constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Tags inside a word: they neither end its run nor start a new one.
bool run_goes_on_through(std::string_view name) {
  static constexpr std::array<std::string_view, 13> kInline = {"a",    "b",   "code", "del", "em",  "i",  "s",
                                                               "span", "strong", "sub", "sup", "u", "mark"};
  for (std::string_view t : kInline)
    if (name == t) return true;
  return false;
}

// The element name of the tag that starts at `at` ("<x ...>" or "</x>").
std::string_view tag_name_at(std::string_view html, std::size_t at) {
  std::size_t b = at + 1;
  if (b < html.size() && html[b] == '/') ++b;
  std::size_t e = b;
  while (e < html.size() && html[e] != ' ' && html[e] != '>' && html[e] != '/') ++e;
  return html.substr(b, e - b);
}

// Where the "</svg>" that closes the picture opening at `at` ends; svg inside it nests.
std::size_t end_of_picture(std::string_view html, std::size_t at) {
  int open = 0;
  std::size_t i = at;
  while (i < html.size()) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) return html.size();
    std::size_t gt = html.find('>', lt);
    if (gt == std::string_view::npos) return html.size();
    const std::string_view tag = html.substr(lt, gt + 1 - lt);
    if (tag.starts_with("<svg") && !tag.ends_with("/>")) ++open;
    else if (tag.starts_with("</svg")) --open;
    i = gt + 1;
    if (open == 0) return i;
  }
  return html.size();
}

class RunBreaker {
 public:
  explicit RunBreaker(std::size_t size) { out_.reserve(size + size / 16); }

  // The start of one character of text (an entity counts as one).
  void character(std::string_view bytes) {
    starts_.push_back(out_.size());
    out_ += bytes;
  }
  void kept(std::string_view bytes) { out_ += bytes; }
  // A break chance, or a tag that ends the run: a long run gets its zero-width spaces.
  void end_run() {
    if (starts_.size() > kLongRun) {
      const std::string tail = out_.substr(starts_.front());
      const std::size_t base = starts_.front();
      out_.resize(base);
      std::size_t from = 0;
      for (std::size_t k = kRunPiece; k < starts_.size(); k += kRunPiece) {
        const std::size_t at = starts_[k] - base;
        out_.append(tail, from, at - from);
        out_ += kZeroWidthSpace;
        from = at;
      }
      out_.append(tail, from, std::string::npos);
    }
    starts_.clear();
  }
  std::string take() {
    end_run();
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::size_t> starts_;  // where each character of the current run starts in out_
};

std::size_t utf8_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

std::string break_long_runs(std::string_view html) {
  RunBreaker b(html.size());
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<') {
      if (html.substr(i).starts_with("<svg")) {
        b.end_run();
        const std::size_t end = end_of_picture(html, i);
        b.kept(html.substr(i, end - i));
        i = end;
        continue;
      }
      std::size_t gt = html.find('>', i);
      if (gt == std::string_view::npos) gt = html.size() - 1;
      if (!run_goes_on_through(tag_name_at(html, i))) b.end_run();
      b.kept(html.substr(i, gt + 1 - i));
      i = gt + 1;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      b.end_run();
      b.kept(html.substr(i, 1));
      ++i;
      continue;
    }
    if (c == '&') {
      std::size_t semi = html.find(';', i);
      if (semi != std::string_view::npos && semi - i <= 10) {
        b.character(html.substr(i, semi + 1 - i));
        i = semi + 1;
        continue;
      }
    }
    const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(c)), html.size() - i);
    const std::string_view ch = html.substr(i, n);
    if (ch == kZeroWidthSpace) {
      b.end_run();
      b.kept(ch);
    } else {
      b.character(ch);
    }
    i += n;
  }
  return b.take();
}

}  // namespace orv_zivu::output
