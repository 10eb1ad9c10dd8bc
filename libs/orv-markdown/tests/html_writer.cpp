/*
 * Turns a parsed tree into the HTML text that the tests compare with expected output. Link and
 * footnote definitions are gathered from the whole tree first, since a reference may come before
 * its definition; then the body is written, and last the footnotes section. Each node appends its
 * opening to the shared output at once and hands back steps for its children and its closing,
 * which wait on a heap stack. The body has to come before the footnotes, because the calls met in
 * it decide which notes are written, in what order and under which numbers.
 */
#include "html_writer.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace orv_markdown::testing {
namespace {

// Serves both text and attribute values; the attributes written here stand in double quotes, so
// the double quote has to be escaped too.
std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Percent-encodes byte by byte, so a two-byte UTF-8 letter C3 A9 becomes %C3%A9. The percent sign
// itself passes through, which keeps an existing %20 from turning into %2520.
std::string escape_href(std::string_view s) {
  static const std::string_view safe = "-_.!~*();/?:@=+$,%#";
  std::string out;
  for (char ch : s) {
    // std::isalnum is undefined for negative values, which a plain char above 127 may have.
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || safe.find(ch) != std::string_view::npos) out += ch;
    else if (ch == '&') out += "&amp;";
    else if (ch == '\'') out += "&#x27;";
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// Writes without recursion: the work left is a stack of steps, so trees thousands of levels deep
// write in constant stack space.
struct Writer {
  // A node to write, text to append, or a line break unless the output ends with one.
  struct Step {
    enum Kind : uint8_t { Visit, Text, Cr } kind;
    // Points into the tree being written, which has to outlive the step; null for the other kinds.
    const Node* node = nullptr;
    bool tight = false;
    std::string text;
  };

  std::string out;
  // The maps from identifiers to nodes borrow from the tree, as the steps do.
  std::unordered_map<std::string, const Node*> definitions;
  std::map<std::string, int> footnote_numbers;   // identifier -> number, in order of first call
  std::vector<std::string> footnote_order;
  std::map<std::string, int> footnote_calls;     // identifier -> calls so far
  std::unordered_map<std::string, const Node*> footnote_defs;
  // The next step to run is at the back.
  std::vector<Step> stack;

  // Adds nothing at the very start of the output or after a line break, so blocks can ask for a
  // fresh line without leaving blank ones.
  void cr() {
    if (!out.empty() && out.back() != '\n') out += '\n';
  }

  // Children are pushed last to first, so nodes are visited in document order. As emplace keeps an
  // existing entry, the first of several definitions with the same identifier wins.
  void collect(const Node& n) {
    std::vector<const Node*> pending{&n};
    while (!pending.empty()) {
      const Node* x = pending.back();
      pending.pop_back();
      if (x->kind == NodeKind::Definition) definitions.emplace(x->identifier(), x);
      if (x->kind == NodeKind::FootnoteDefinition) footnote_defs.emplace(x->identifier(), x);
      for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) pending.push_back(&*it);
    }
  }

  static Step visit(const Node& n, bool tight = false) { return {Step::Visit, &n, tight, {}}; }
  static Step text(std::string t) { return {Step::Text, nullptr, false, std::move(t)}; }
  static Step line() { return {Step::Cr, nullptr, false, {}}; }

  // The steps that write n's children, in order.
  static void children(std::vector<Step>& seq, const Node& n, bool tight = false) {
    // An Html child of one of these containers is a block and gets lines of its own. Inside other
    // nodes it is inline and goes through node, which adds no line breaks.
    bool blocks = n.kind == NodeKind::Root || n.kind == NodeKind::Blockquote || n.kind == NodeKind::ListItem ||
                  n.kind == NodeKind::FootnoteDefinition;
    for (const Node& c : n.children) {
      if (blocks && c.kind == NodeKind::Html) {
        seq.push_back(line());
        seq.push_back(text(c.value + "\n"));
      } else {
        seq.push_back(visit(c, tight));
      }
    }
  }

  // Runs the steps of seq, and every step they lead to, in order.
  void run(std::vector<Step> seq) {
    // Steps below this mark belong to whoever pushed them earlier; the loop stops when its own are
    // used up.
    size_t base = stack.size();
    for (auto it = seq.rbegin(); it != seq.rend(); ++it) stack.push_back(std::move(*it));
    while (stack.size() > base) {
      // Moved out before it is popped, since the pushes below may reallocate the stack.
      Step s = std::move(stack.back());
      stack.pop_back();
      switch (s.kind) {
        case Step::Text: out += s.text; break;
        case Step::Cr: cr(); break;
        case Step::Visit: {
          std::vector<Step> next;
          // The opening goes straight to the output here, while the rest waits in next. Pushing
          // next in reverse puts the first child on top and the closing below all of the
          // children's own steps.
          node(*s.node, s.tight, next);
          for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
          break;
        }
      }
    }
  }

  static std::string link_open(const std::string& url, const std::optional<std::string>& title) {
    std::string o = "<a href=\"" + escape_href(url) + "\"";
    if (title) o += " title=\"" + escape(*title) + "\"";
    return o + ">";
  }

  void image(const std::string& url, const std::optional<std::string>& title, const std::string& alt) {
    out += "<img src=\"" + escape_href(url) + "\" alt=\"" + escape(alt) + "\"";
    if (title) out += " title=\"" + escape(*title) + "\"";
    out += " />";
  }

  static void cells(std::vector<Step>& seq, const Node& row, const std::vector<Align>& align, bool head) {
    seq.push_back(text("<tr>\n"));
    // The count of alignments sets the width of each row: with three columns, a row of two cells
    // gets an empty third, and a fourth cell is dropped.
    for (size_t i = 0; i < align.size(); ++i) {
      const char* tag = head ? "th" : "td";
      std::string open = fmt::format("<{}", tag);
      switch (align[i]) {
        case Align::Left: open += " align=\"left\""; break;
        case Align::Right: open += " align=\"right\""; break;
        case Align::Center: open += " align=\"center\""; break;
        default: break;
      }
      seq.push_back(text(open + ">"));
      if (i < row.children.size()) children(seq, row.children[i]);
      seq.push_back(text(fmt::format("</{}>\n", tag)));
    }
    seq.push_back(text("</tr>\n"));
  }

  // An inline that writes its children between an opening and a closing tag.
  void wrapped(const Node& n, std::string_view open, std::string_view close, std::vector<Step>& seq) {
    out += open;
    children(seq, n);
    seq.push_back(text(std::string(close)));
  }

  void list(const Node& n, std::vector<Step>& seq) {
    cr();
    // A start number is written only when it is present and not 1, so a list starting at 0 keeps
    // its attribute.
    if (n.ordered) out += n.start && *n.start != 1 ? fmt::format("<ol start=\"{}\">\n", *n.start) : "<ol>\n";
    else out += "<ul>\n";
    for (const Node& item : n.children) {
      seq.push_back(line());
      std::string open = "<li>";
      if (item.checked) {
        open += *item.checked ? "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                              : "<input type=\"checkbox\" disabled=\"\" /> ";
      }
      seq.push_back(text(std::move(open)));
      // The tight flag reaches only the item's direct children. A paragraph in a quote inside a
      // tight item still gets its p tags, because the quote passes no flag on.
      children(seq, item, !n.spread);
      seq.push_back(text("</li>\n"));
    }
    seq.push_back(text(n.ordered ? "</ol>\n" : "</ul>\n"));
  }

  void code_block(const Node& n) {
    cr();
    out += "<pre><code";
    if (n.lang()) out += " class=\"language-" + escape(*n.lang()) + "\"";
    out += ">";
    std::string v = n.value;
    // Non-empty code gets a final line break: "a" is written as "a\n", while an empty block stays
    // empty between its tags.
    if (!v.empty()) v += '\n';
    out += escape(v);
    out += "</code></pre>\n";
  }

  void table(const Node& n, std::vector<Step>& seq) {
    cr();
    const auto& align = n.align();
    out += "<table>\n<thead>\n";
    // Relies on the table having at least one row, the first being the head.
    cells(seq, n.children.front(), align, true);
    seq.push_back(text("</thead>\n"));
    // A table with a head alone gets no tbody.
    if (n.children.size() > 1) {
      seq.push_back(text("<tbody>\n"));
      for (size_t i = 1; i < n.children.size(); ++i) cells(seq, n.children[i], align, false);
      seq.push_back(text("</tbody>\n"));
    }
    seq.push_back(text("</table>\n"));
  }

  // A call is numbered by the first call of its note; a later call of the same note gets its own id.
  void footnote_reference(const Node& n) {
    const std::string& id = n.identifier();
    // The size is read before the insertion, so the first note called gets 1 and the next new one
    // 2. For a known identifier emplace changes nothing, and it->second is the number given
    // earlier.
    auto [it, fresh] = footnote_numbers.emplace(id, int(footnote_numbers.size()) + 1);
    if (fresh) footnote_order.push_back(id);
    // The count starts at zero, so the first call makes it 1 and leaves the id bare; a second call
    // of a note labelled a gets the id fnref-a-2.
    int calls = ++footnote_calls[id];
    std::string ref = fmt::format("fnref-{}", escape(n.label()));
    if (calls > 1) ref += fmt::format("-{}", calls);
    out += fmt::format("<sup class=\"footnote-ref\"><a href=\"#fn-{}\" id=\"{}\" data-footnote-ref>{}</a></sup>",
                       escape(n.label()), ref, it->second);
  }

  // Writes what n writes before its children, and leaves in seq the steps that follow.
  void node(const Node& n, bool tight, std::vector<Step>& seq) {
    switch (n.kind) {
      case NodeKind::Root:
        children(seq, n);
        break;
      case NodeKind::Paragraph:
        // In a tight list the text follows the li tag directly, with neither p tags nor line
        // breaks.
        if (tight) {
          children(seq, n);
        } else {
          cr();
          out += "<p>";
          children(seq, n);
          seq.push_back(text("</p>\n"));
        }
        break;
      case NodeKind::Heading:
        cr();
        out += fmt::format("<h{}>", n.depth);
        children(seq, n);
        seq.push_back(text(fmt::format("</h{}>\n", n.depth)));
        break;
      case NodeKind::Blockquote:
        cr();
        out += "<blockquote>\n";
        children(seq, n);
        // Has to be a step rather than a call to cr, as it depends on how the output ends once the
        // children are written.
        seq.push_back(line());
        seq.push_back(text("</blockquote>\n"));
        break;
      case NodeKind::List:
        list(n, seq);
        break;
      case NodeKind::Code:
        code_block(n);
        break;
      case NodeKind::Math:
        cr();
        out += "<pre><code class=\"language-math math-display\">" + escape(n.value) + "</code></pre>\n";
        break;
      case NodeKind::Html:
        out += n.value;
        break;
      case NodeKind::ThematicBreak:
        cr();
        out += "<hr />\n";
        break;
      case NodeKind::Text:
        out += escape(n.value);
        break;
      case NodeKind::Emphasis:
        wrapped(n, "<em>", "</em>", seq);
        break;
      case NodeKind::Strong:
        wrapped(n, "<strong>", "</strong>", seq);
        break;
      case NodeKind::Delete:
        wrapped(n, "<del>", "</del>", seq);
        break;
      case NodeKind::InlineCode: {
        std::string v = n.value;
        // A line ending inside inline code is shown as a space.
        for (char& c : v)
          if (c == '\n' || c == '\r') c = ' ';
        out += "<code>" + escape(v) + "</code>";
        break;
      }
      case NodeKind::InlineMath:
        out += "<code class=\"language-math math-inline\">" + escape(n.value) + "</code>";
        break;
      case NodeKind::Break:
        out += "<br />\n";
        break;
      case NodeKind::Link:
        wrapped(n, link_open(n.url(), n.title()), "</a>", seq);
        break;
      case NodeKind::Image:
        image(n.url(), n.title(), n.alt());
        break;
      case NodeKind::LinkReference: {
        // The reference takes its address and title from the definition gathered by collect; at
        // throws if the tree holds none.
        const Node* d = definitions.at(n.identifier());
        wrapped(n, link_open(d->url(), d->title()), "</a>", seq);
        break;
      }
      case NodeKind::ImageReference: {
        const Node* d = definitions.at(n.identifier());
        // The alternative text comes from the reference, not from the definition.
        image(d->url(), d->title(), n.alt());
        break;
      }
      case NodeKind::Table:
        table(n, seq);
        break;
      case NodeKind::FootnoteReference:
        footnote_reference(n);
        break;
      // These leave nothing where they stand; footnote definitions are written by footnotes, and
      // only those that were called.
      case NodeKind::FootnoteDefinition:
      case NodeKind::Definition:
      case NodeKind::Yaml:
      case NodeKind::Toml:
        break;
      case NodeKind::TableRow:
      case NodeKind::TableCell:
      case NodeKind::ListItem:
        children(seq, n);
        break;
    }
  }

  // Footnotes are numbered by their first call, and a note may call another: the list grows
  // while it is written.
  void footnotes() {
    if (footnote_order.empty()) return;
    cr();
    out += "<section class=\"footnotes\" data-footnotes>\n<ol>\n";
    for (size_t f = 0; f < footnote_order.size(); ++f) {
      // A copy, because writing the note may call new notes and grow footnote_order, which would
      // leave a reference dangling.
      const std::string id = footnote_order[f];
      const Node* d = footnote_defs.at(id);
      std::string label = escape(d->label());
      out += fmt::format("<li id=\"fn-{}\">\n", label);
      const std::string backs = backrefs(id, label);
      bool placed = false;
      for (size_t i = 0; i < d->children.size(); ++i) {
        const Node& c = d->children[i];
        // The links back go inside a closing paragraph, after its text. That is why its children
        // are run here and not through node, which would close the paragraph first.
        if (i + 1 == d->children.size() && c.kind == NodeKind::Paragraph) {
          cr();
          out += "<p>";
          std::vector<Step> seq;
          children(seq, c);
          // run returns only when these steps are finished, so the links land right after the
          // text.
          run(std::move(seq));
          out += backs + "</p>\n";
          placed = true;
        } else {
          run({visit(c)});
        }
      }
      if (!placed) {
        cr();
        // When the note is empty or does not end in a paragraph, the links get their own line
        // without the leading space. The string is not empty here, since a listed note has been
        // called at least once.
        out += backs.substr(1) + "\n";
      }
      out += "</li>\n";
    }
    out += "</ol>\n</section>\n";
  }

  // One link for each call counted so far, with the suffixes footnote_reference uses: two calls of
  // label a give #fnref-a and #fnref-a-2. The label comes in already escaped.
  std::string backrefs(const std::string& id, const std::string& label) {
    std::string backs;
    int calls = footnote_calls[id];
    for (int k = 1; k <= calls; ++k) {
      std::string ref = k == 1 ? fmt::format("fnref-{}", label) : fmt::format("fnref-{}-{}", label, k);
      backs += fmt::format(" <a href=\"#{}\" class=\"footnote-backref\" data-footnote-backref "
                           "aria-label=\"Back to content\">↩{}</a>",
                           ref, k > 1 ? fmt::format("<sup class=\"footnote-ref\">{}</sup>", k) : "");
    }
    return backs;
  }
};

}  // namespace

std::string write_html(const Node& root) {
  Writer w;
  w.collect(root);
  // Drains the whole body before footnotes looks at the recorded calls.
  w.run({Writer::visit(root)});
  w.footnotes();
  return w.out;
}

}  // namespace orv_markdown::testing
