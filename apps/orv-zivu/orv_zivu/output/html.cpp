#include <orv_zivu/output/html.hpp>

#include <orv_zivu/link_encoding.hpp>
#include <orv_zivu/output/address.hpp>
#include <orv_zivu/output/drawings.hpp>
#include <orv_zivu/output_parse.hpp>

#include <orv_tavu_component/documents/tree/context.hpp>
#include <orv_tavu_component/documents/tree/display.hpp>

#include <orv/log.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <set>

namespace orv_zivu::output {
namespace {

namespace tree = orv_tavu_component::documents::tree;
namespace display = tree::display;
using tree::InlineStyle;
using tree::Node;
using tree::NodeKind;

constexpr std::string_view kTarget = "orv_zivu::output";

struct AlertLook {
  std::string_view title;
  std::string_view colour;
};
constexpr AlertLook kAlerts[] = {
    {"Note", "#0969da"}, {"Tip", "#1a7f37"}, {"Important", "#8250df"}, {"Warning", "#9a6700"}, {"Caution", "#d1242f"},
};

// Task boxes of the PDF form, drawn like the page's disabled check boxes.
constexpr std::string_view kOpenBox =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11\" height=\"11\" viewBox=\"0 0 16 16\"><rect x=\"1\" "
    "y=\"1\" width=\"14\" height=\"14\" rx=\"3\" fill=\"#ffffff\" stroke=\"#59636e\" stroke-width=\"1.5\"/></svg> ";
constexpr std::string_view kCheckedBox =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"11\" height=\"11\" viewBox=\"0 0 16 16\"><rect x=\"1\" "
    "y=\"1\" width=\"14\" height=\"14\" rx=\"3\" fill=\"#59636e\" stroke=\"#59636e\" stroke-width=\"1.5\"/>"
    "<path d=\"M4 8.5l2.5 2.5 5.5-6\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\"/></svg> ";

std::uint64_t first_line(const Node& node) { return node.position.has_value() ? node.position->start.line : 0; }

// Text of a run: escaped, each line feed a <br>.
void append_text(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
}

// The part of a block's inline content between two pictures: the lines of its inline formulas
// and the numbers of its note references, in document order, taken as the run meets them.
struct Stretch {
  std::deque<std::uint64_t> formulas;
  std::deque<std::uint64_t> notes;
};
using Stretches = std::vector<Stretch>;

// The display tree and the syntax tree agree on formulas and notes by construction; should an
// HTML reading ever bring one of its own, it gets line 0 rather than stopping the export.
std::uint64_t take(std::deque<std::uint64_t>& queue) {
  if (queue.empty()) return 0;
  std::uint64_t v = queue.front();
  queue.pop_front();
  return v;
}

class Writer {
 public:
  Writer(const tree::DisplayContext& cx, PictureContext& pictures, HtmlOutput& out)
      : cx_(cx), pictures_(pictures), out_(out), html_(out.html) {}

  orv::Result<void> top(const Node& node) {
    if (node.kind == NodeKind::Blockquote) {
      if (auto alert = tree::split_alert(node)) return write_alert(node, *alert);
    }
    if (tree::is_toc_marker(node, cx_.source)) {
      std::vector<TocEntry> entries;
      entries.reserve(cx_.toc.size());
      for (const tree::TocEntry& e : cx_.toc) entries.push_back(TocEntry{e.title, e.offset, e.level});
      html_ += "<ul style=\"list-style:none;padding-left:0\">";
      html_ += write_toc_items(entries);
      html_ += "</ul>";
      return {};
    }
    return block(node, false);
  }

 private:
  orv::Result<void> write_alert(const Node& quote, const tree::AlertSplit& alert) {
    const AlertLook& look = kAlerts[static_cast<size_t>(alert.kind)];
    fmt::format_to(std::back_inserter(html_),
                   "<div style=\"padding:.25em 1em;margin:1em 0;border-left:.25em solid {0}\">"
                   "<p style=\"font-weight:600;color:{0}\">{1}</p>",
                   look.colour, look.title);
    if (alert.has_lead) {
      // What follows the marker on its paragraph stays a paragraph of the alert.
      std::vector<const Node*> lead;
      if (alert.lead_text) lead.push_back(&*alert.lead_text);
      lead.insert(lead.end(), alert.lead_inlines.begin(), alert.lead_inlines.end());
      Stretches stretches(1);
      collect_nodes(lead, stretches, true);
      tree::Blocks blocks;
      tree::build_paragraph(cx_, quote.children.front(), lead, blocks);
      ORV_TRY(area(quote.children.front(), blocks, stretches, false, true));
    }
    {
      const Deeper inside(depth_);
      for (const Node* c : alert.blocks) ORV_TRY(block(*c, false));
    }
    html_ += "</div>";
    return {};
  }

  // One container further down while it lives.
  struct Deeper {
    size_t& depth;
    explicit Deeper(size_t& d) : depth(++d) {}
    ~Deeper() { --depth; }
  };

  orv::Result<void> children(const Node& node, bool tight) {
    const Deeper inside(depth_);
    for (const Node& c : node.children) ORV_TRY(block(c, tight));
    return {};
  }

  orv::Result<void> block(const Node& node, bool tight) {
    // As the editor shows it: a container nested past the display's depth is its source text.
    const bool container = node.kind == NodeKind::Blockquote || node.kind == NodeKind::List ||
                           node.kind == NodeKind::FootnoteDefinition;
    if (container && depth_ >= tree::kDisplayDepth) {
      html_ += "<p>";
      append_text(html_, tree::shown_source(cx_.source, node));
      html_ += "</p>";
      return {};
    }
    switch (node.kind) {
      case NodeKind::Blockquote:
        html_ += "<blockquote>";
        ORV_TRY(children(node, false));
        html_ += "</blockquote>";
        return {};
      case NodeKind::FootnoteDefinition: return footnote(node);
      case NodeKind::List: return list(node);
      case NodeKind::ThematicBreak: html_ += "<hr>"; return {};
      case NodeKind::Code:
        if (node.lang() && *node.lang() == "mermaid") diagram(node);
        else write_code_block(html_, node.lang(), node.value);
        return {};
      case NodeKind::Math: formula(node.value, first_line(node), true); return {};
      case NodeKind::Table: return table(node);
      case NodeKind::Heading:
      case NodeKind::Paragraph:
      case NodeKind::Html: {
        Stretches stretches(1);
        const bool split = node.kind != NodeKind::Heading;
        collect(node, stretches, split);
        tree::Blocks blocks;
        tree::build_block_display(cx_, node, blocks);
        return area(node, blocks, stretches, tight, split);
      }
      default: return {};  // front matter and link definitions write nothing
    }
  }

  orv::Result<void> footnote(const Node& node) {
    auto n = tree::footnote_number(cx_, node.identifier());
    std::string id;
    if (n && written_notes_.insert(*n).second) id = fmt::format(" id=\"fn-{}\"", *n);
    if (for_pdf()) return pdf_footnote(node, id);
    fmt::format_to(std::back_inserter(html_),
                   "<div{} style=\"display:flex;gap:.5em;font-size:.9em;color:#59636e\"><span>[{}]</span><div>", id,
                   escape_html(tree::footnote_label(cx_, node)));
    ORV_TRY(children(node, false));
    html_ += "</div></div>";
    return {};
  }

  // The PDF layout has no flex box: the marker opens the note's first paragraph, and the note
  // hangs beside it by an indent.
  orv::Result<void> pdf_footnote(const Node& node, const std::string& id) {
    fmt::format_to(std::back_inserter(html_), "<div{} style=\"font-size:.9em;color:#59636e;padding-left:2em\">", id);
    ORV_TRY(with_lead(fmt::format("<span>[{}]</span>&nbsp;", escape_html(tree::footnote_label(cx_, node))), "2em",
                      [&] { return children(node, false); }));
    html_ += "</div>";
    return {};
  }

  // Writes `body` with `lead` opening its first paragraph, on a hanging indent of `hang`; a body
  // that does not open with a paragraph gets one of its own for the lead.
  template <typename F>
  orv::Result<void> with_lead(std::string lead, std::string_view hang, F body) {
    flush_lead();
    lead_ = std::move(lead);
    lead_hang_ = hang;
    lead_at_ = html_.size();
    auto written = body();
    flush_lead();
    return written;
  }

  // A lead no paragraph took goes in a paragraph of its own where it was to stand.
  void flush_lead() {
    if (lead_.empty()) return;
    html_.insert(lead_at_, fmt::format("<p style=\"margin:0;text-indent:-{}\">{}</p>", lead_hang_, lead_));
    lead_.clear();
  }

  bool lead_here() const { return !lead_.empty() && html_.size() == lead_at_; }

  // Opens a paragraph, taking a lead waiting at this place; a tight one keeps no margins.
  void open_paragraph(bool tight) {
    if (lead_here()) {
      fmt::format_to(std::back_inserter(html_), "<p style=\"{}text-indent:-{}\">", tight ? "margin:0;" : "", lead_hang_);
      html_ += lead_;
      lead_.clear();
      return;
    }
    html_ += "<p>";
  }

  bool for_pdf() const { return pictures_.mode.kind == PictureModeKind::PdfFolder; }

  orv::Result<void> list(const Node& node) {
    const char* tag = node.ordered ? "ol" : "ul";
    const auto start = node.start.value_or(1);
    // The PDF layout numbers every list from 1: a list that starts elsewhere writes its numbers.
    const bool numbered = for_pdf() && node.ordered && start != 1;
    if (numbered) html_ += "<ol style=\"list-style:none\">";
    else if (node.ordered && start != 1) fmt::format_to(std::back_inserter(html_), "<ol start=\"{}\">", start);
    else fmt::format_to(std::back_inserter(html_), "<{}>", tag);
    std::uint64_t number = start;
    for (const Node& item : node.children) {
      if (item.kind != NodeKind::ListItem) continue;
      // A task's box stands in for its bullet; the PDF layout would draw both.
      html_ += item.checked && for_pdf() && !numbered ? "<li style=\"list-style-type:none\">" : "<li>";
      std::string_view box;
      if (item.checked) {
        // The PDF layout draws no form controls; there the box is a small picture of its own.
        if (for_pdf()) box = *item.checked ? kCheckedBox : kOpenBox;
        else box = *item.checked ? "<input type=\"checkbox\" disabled checked> " : "<input type=\"checkbox\" disabled> ";
      }
      // Loose lists and loose items keep their paragraph tags.
      const bool tight = !node.spread && !item.spread;
      if (numbered) {
        ORV_TRY(with_lead(fmt::format("{}.&nbsp;{}", number++, box), "1.4em", [&] { return children(item, tight); }));
      } else if (for_pdf() && !box.empty()) {
        // The box opens the task's first paragraph, also in a loose list, where a picture before
        // the paragraph would stand on a line of its own.
        ORV_TRY(with_lead(std::string(box), "0", [&] { return children(item, tight); }));
      } else {
        html_ += box;
        ORV_TRY(children(item, tight));
      }
      html_ += "</li>";
    }
    fmt::format_to(std::back_inserter(html_), "</{}>", tag);
    return {};
  }

  orv::Result<void> table(const Node& node) {
    tree::Blocks blocks;
    tree::build_block_display(cx_, node, blocks);
    const auto* t = blocks.size() == 1 ? std::get_if<display::Table>(&blocks.front().value) : nullptr;
    if (!t) return {};
    html_ += "<table>";
    for (size_t r = 0; r < node.children.size(); ++r) {
      const Node& row = node.children[r];
      const std::vector<tree::Blocks>* cells = r == 0 ? &t->head : r - 1 < t->rows.size() ? &t->rows[r - 1] : nullptr;
      if (!cells) break;
      const char* tag = r == 0 ? "th" : "td";
      html_ += "<tr>";
      for (size_t c = 0; c < cells->size() && c < row.children.size(); ++c) {
        std::string_view align;
        if (c < t->alignments.size()) {
          switch (t->alignments[c]) {
            case tree::Alignment::Left: align = " style=\"text-align:left\""; break;
            case tree::Alignment::Right: align = " style=\"text-align:right\""; break;
            case tree::Alignment::Center: align = " style=\"text-align:center\""; break;
            case tree::Alignment::None: break;
          }
        }
        fmt::format_to(std::back_inserter(html_), "<{}{}>", tag, align);
        const size_t opened = html_.size();
        Stretches stretches(1);
        collect(row.children[c], stretches, true);
        ORV_TRY(area(row.children[c], (*cells)[c], stretches, true, true));
        // The PDF layout draws a cell's rule only as tall as its text: an empty cell gets a space.
        if (for_pdf() && html_.size() == opened) html_ += "&nbsp;";
        fmt::format_to(std::back_inserter(html_), "</{}>", tag);
      }
      html_ += "</tr>";
    }
    html_ += "</table>";
    return {};
  }

  // Walks the inline content in document order; a picture's own description is not walked, as
  // the display tree reads it as plain alt text.
  void collect(const Node& node, Stretches& stretches, bool split) {
    std::vector<const Node*> nodes;
    for (const Node& c : node.children) nodes.push_back(&c);
    collect_nodes(nodes, stretches, split);
  }

  // Iterative: inline content nests as deep as its emphasis runs are long.
  void collect_nodes(const std::vector<const Node*>& nodes, Stretches& stretches, bool split) {
    std::vector<const Node*> pending(nodes.rbegin(), nodes.rend());
    while (!pending.empty()) {
      const Node& c = *pending.back();
      pending.pop_back();
      switch (c.kind) {
        case NodeKind::InlineMath:
          if (!c.value.empty()) stretches.back().formulas.push_back(first_line(c));
          break;
        case NodeKind::FootnoteReference:
          if (auto n = tree::footnote_number(cx_, c.identifier())) stretches.back().notes.push_back(*n);
          break;
        case NodeKind::Image:
        case NodeKind::ImageReference:
          if (split) stretches.emplace_back();
          break;
        default:
          for (auto it = c.children.rbegin(); it != c.children.rend(); ++it) pending.push_back(&*it);
      }
    }
  }

  orv::Result<void> area(const Node& node, const tree::Blocks& blocks, Stretches& stretches, bool tight, bool split) {
    size_t at = 0;
    for (const tree::DisplayBlock& b : blocks) {
      Stretch& stretch = stretches[at];
      if (const auto* p = std::get_if<display::Paragraph>(&b.value)) {
        const bool own = !tight || lead_here();
        if (own) open_paragraph(tight);
        run(p->text, stretch);
        if (own) html_ += "</p>";
      } else if (const auto* h = std::get_if<display::Heading>(&b.value)) {
        fmt::format_to(std::back_inserter(html_), "<h{} id=\"h-{}\">", h->level, orv_tavu_component::documents::markdown::node_span(node).first);
        run(h->text, stretch);
        fmt::format_to(std::back_inserter(html_), "</h{}>", h->level);
      } else if (const auto* m = std::get_if<display::Math>(&b.value)) {
        formula(m->text, take(stretch.formulas), true);
      } else if (const auto* i = std::get_if<display::Image>(&b.value)) {
        ORV_TRY(picture(*i));
        if (split && at + 1 < stretches.size()) ++at;
      }
      // An HTML block read as another kind of block writes nothing of it.
    }
    return {};
  }

  orv::Result<void> picture(const display::Image& image) {
    auto address = embed_pictures(pictures_, image.url);
    if (!address) return orv::fail(address.error());
    std::string element;
    if (!*address) {
      out_.missing.push_back(image.url.empty() ? image.alt : image.url);
      // A refused picture keeps its words but not its address: the page must not name the
      // writer's files (a password list, /proc) to whoever it is sent to.
      if (pictures_.mode.kind == PictureModeKind::PdfFolder) element = fmt::format("[{}]", escape_html(image.alt));
      else element = fmt::format("<img alt=\"{}\">", escape_attribute(image.alt));
    } else {
      element = fmt::format("<img src=\"{}\" alt=\"{}\">", escape_attribute(**address), escape_attribute(image.alt));
    }
    if (image.link) {
      if (link_address_allowed(*image.link)) fmt::format_to(std::back_inserter(html_), "<a href=\"{}\">", escape_attribute(*image.link));
      else html_ += "<a>";
      html_ += element;
      html_ += "</a>";
    } else {
      html_ += element;
    }
    return {};
  }

  enum class EventKind : std::uint8_t { Tag, Link, Math, Note };
  struct Event {
    size_t start = 0, end = 0;
    EventKind kind = EventKind::Tag;
    std::string_view tag;
    const std::string* url = nullptr;
  };

  static std::string_view tag_of(InlineStyle style) {
    switch (style) {
      case InlineStyle::Strong: return "strong";
      case InlineStyle::Emphasis: return "em";
      case InlineStyle::Strike: return "del";
      case InlineStyle::Code: return "code";
      case InlineStyle::Underline: return "u";
      case InlineStyle::Mark: return "mark";
      default: return {};
    }
  }

  void run(const tree::RichText& rich, Stretch& stretch) {
    std::vector<Event> events;
    events.reserve(rich.styles.size() + rich.links.size());
    for (const tree::StyleSpan& s : rich.styles) {
      if (s.style == InlineStyle::Link) continue;
      EventKind kind = s.style == InlineStyle::Math          ? EventKind::Math
                       : s.style == InlineStyle::FootnoteRef ? EventKind::Note
                                                             : EventKind::Tag;
      events.push_back(Event{s.start, s.end, kind, tag_of(s.style), nullptr});
    }
    for (const tree::LinkSpan& l : rich.links) events.push_back(Event{l.start, l.end, EventKind::Link, "a", &l.url});
    // Outer before inner; formulas and notes after any tag over the same range.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.end != b.end) return a.end > b.end;
      auto leaf = [](const Event& e) { return e.kind == EventKind::Math || e.kind == EventKind::Note; };
      return !leaf(a) && leaf(b);
    });

    const std::string& text = rich.text;
    struct Open {
      size_t end;
      std::string_view tag;
    };
    std::vector<Open> open;
    size_t pos = 0;
    auto write_to = [&](size_t upto) {
      upto = std::min(upto, text.size());
      if (upto > pos) append_text(html_, std::string_view(text).substr(pos, upto - pos));
      pos = std::max(pos, upto);
    };
    auto close_top = [&] {
      write_to(open.back().end);
      fmt::format_to(std::back_inserter(html_), "</{}>", open.back().tag);
      open.pop_back();
    };
    for (Event e : events) {
      while (!open.empty() && open.back().end <= e.start) close_top();
      if (e.start < pos) continue;  // inside a range already written as a formula or note
      if (!open.empty()) e.end = std::min(e.end, open.back().end);  // tags always nest
      write_to(e.start);
      switch (e.kind) {
        case EventKind::Link:
          if (open.size() >= tree::kDisplayDepth) break;  // deeper tags would only nest the page past its readers
          if (link_address_allowed(*e.url)) fmt::format_to(std::back_inserter(html_), "<a href=\"{}\">", escape_attribute(*e.url));
          else html_ += "<a>";
          open.push_back(Open{e.end, "a"});
          break;
        case EventKind::Math:
          formula(std::string_view(text).substr(e.start, e.end - e.start), take(stretch.formulas), false);
          pos = e.end;
          break;
        case EventKind::Note: {
          std::uint64_t n = take(stretch.notes);
          bool in_link = std::any_of(open.begin(), open.end(), [](const Open& o) { return o.tag == "a"; });
          if (in_link) fmt::format_to(std::back_inserter(html_), "<sup>{}</sup>", n);
          else fmt::format_to(std::back_inserter(html_), "<sup><a href=\"#fn-{0}\">{0}</a></sup>", n);
          pos = e.end;
          break;
        }
        case EventKind::Tag:
          if (open.size() >= tree::kDisplayDepth) break;
          fmt::format_to(std::back_inserter(html_), "<{}>", e.tag);
          open.push_back(Open{e.end, e.tag});
          break;
      }
    }
    while (!open.empty()) close_top();
    write_to(text.size());
  }

  void formula(std::string_view tex, std::uint64_t line, bool display_style) {
    auto svg = render_formula_svg(tex, display_style);
    if (svg) {
      std::string_view s(*svg);
      if (size_t at = s.find("<svg"); at != std::string_view::npos) s.remove_prefix(at);
      html_ += display_style ? "<div class=\"math\">" : "<span class=\"math\">";
      html_ += s;
      html_ += display_style ? "</div>" : "</span>";
      return;
    }
    out_.formulas.push_back(FormulaNote{line, svg.error().text()});
    if (display_style) {
      write_code_block(html_, std::string("math"), tex);
    } else {
      html_ += "<code>";
      html_ += escape_html(tex);
      html_ += "</code>";
    }
  }

  void diagram(const Node& node) {
    auto svg = render_diagram_svg(node.value);
    if (!svg) {
      out_.diagrams.push_back(first_line(node));
      write_code_block(html_, std::string("mermaid"), node.value);
      return;
    }
    std::string_view s(*svg);
    if (size_t at = s.find("<svg"); at != std::string_view::npos) s.remove_prefix(at);
    html_ += "<div class=\"diagram\">";
    html_ += s;
    html_ += "</div>";
  }

  const tree::DisplayContext& cx_;
  PictureContext& pictures_;
  HtmlOutput& out_;
  std::string& html_;
  std::set<std::uint64_t> written_notes_;
  size_t depth_ = 0;  // the containers around the block being written
  // PDF form only: a marker that opens the next paragraph when it starts at `lead_at_`.
  std::string lead_;
  std::string_view lead_hang_;
  size_t lead_at_ = 0;
};

}  // namespace

std::string_view alert_title(std::uint8_t kind) { return kind < std::size(kAlerts) ? kAlerts[kind].title : ""; }

void write_code_block(std::string& out, const std::optional<std::string>& language, std::string_view code) {
  out += "<pre><code";
  if (language) fmt::format_to(std::back_inserter(out), " class=\"language-{}\"", escape_attribute(*language));
  out += '>';
  out += escape_html(code);
  out += "</code></pre>";
}

orv::Result<HtmlOutput> render_output(std::string_view text, PictureContext& pictures) {
  const tree::Node root = parse_markdown_for_output(text);
  const tree::DisplayContext cx = tree::build_display_context(text, root);
  HtmlOutput out;
  Writer writer(cx, pictures, out);
  for (const Node& node : root.children) ORV_TRY(writer.top(node));
  orv::log_info(kTarget, "zivu: a page of {} bytes, {} pictures copied, {} missing, {} diagrams and {} formulas as code",
                out.html.size(), pictures.copied.size(), out.missing.size(), out.diagrams.size(), out.formulas.size());
  return out;
}

orv::Result<HtmlOutput> render_html(std::string_view text, const std::optional<std::filesystem::path>& folder,
                                    const PictureMode& mode) {
  PictureContext pictures;
  pictures.mode = mode;
  pictures.base = folder;
  return render_output(text, pictures);
}

}  // namespace orv_zivu::output
