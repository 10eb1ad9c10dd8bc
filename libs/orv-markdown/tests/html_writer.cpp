#include "html_writer.hpp"

#include <fmt/format.h>

#include <map>
#include <unordered_map>
#include <vector>

namespace orv_markdown::testing {
namespace {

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

std::string escape_href(std::string_view s) {
  static const std::string_view safe = "-_.!~*();/?:@=+$,%#";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || safe.find(ch) != std::string_view::npos) out += ch;
    else if (ch == '&') out += "&amp;";
    else if (ch == '\'') out += "&#x27;";
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

struct Writer {
  std::string out;
  std::unordered_map<std::string, const Node*> definitions;
  std::map<std::string, int> footnote_numbers;   // identifier -> number, in order of first call
  std::vector<std::string> footnote_order;
  std::map<std::string, int> footnote_calls;     // identifier -> calls so far
  std::unordered_map<std::string, const Node*> footnote_defs;

  void cr() {
    if (!out.empty() && out.back() != '\n') out += '\n';
  }

  void collect(const Node& n) {
    std::vector<const Node*> stack{&n};
    while (!stack.empty()) {
      const Node* x = stack.back();
      stack.pop_back();
      if (x->kind == NodeKind::Definition) definitions.emplace(x->identifier(), x);
      if (x->kind == NodeKind::FootnoteDefinition) footnote_defs.emplace(x->identifier(), x);
      for (auto it = x->children.rbegin(); it != x->children.rend(); ++it) stack.push_back(&*it);
    }
  }

  static std::string plain(const Node& n) {
    std::string s;
    if (n.kind == NodeKind::Image || n.kind == NodeKind::ImageReference) return n.alt();
    s += n.value;
    for (const Node& c : n.children) s += plain(c);
    return s;
  }

  void children(const Node& n, bool tight = false) {
    bool blocks = n.kind == NodeKind::Root || n.kind == NodeKind::Blockquote || n.kind == NodeKind::ListItem ||
                  n.kind == NodeKind::FootnoteDefinition;
    for (const Node& c : n.children) {
      if (blocks && c.kind == NodeKind::Html) {
        cr();
        out += c.value + "\n";
      } else {
        node(c, tight);
      }
    }
  }

  void link_open(const std::string& url, const std::optional<std::string>& title) {
    out += "<a href=\"" + escape_href(url) + "\"";
    if (title) out += " title=\"" + escape(*title) + "\"";
    out += ">";
  }

  void image(const std::string& url, const std::optional<std::string>& title, const std::string& alt) {
    out += "<img src=\"" + escape_href(url) + "\" alt=\"" + escape(alt) + "\"";
    if (title) out += " title=\"" + escape(*title) + "\"";
    out += " />";
  }

  void cells(const Node& row, const std::vector<Align>& align, bool head) {
    out += "<tr>\n";
    for (size_t i = 0; i < align.size(); ++i) {
      const char* tag = head ? "th" : "td";
      out += fmt::format("<{}", tag);
      switch (align[i]) {
        case Align::Left: out += " align=\"left\""; break;
        case Align::Right: out += " align=\"right\""; break;
        case Align::Center: out += " align=\"center\""; break;
        default: break;
      }
      out += ">";
      if (i < row.children.size()) children(row.children[i]);
      out += fmt::format("</{}>\n", tag);
    }
    out += "</tr>\n";
  }

  void node(const Node& n, bool tight) {
    switch (n.kind) {
      case NodeKind::Root:
        children(n);
        break;
      case NodeKind::Paragraph:
        if (tight) {
          children(n);
        } else {
          cr();
          out += "<p>";
          children(n);
          out += "</p>\n";
        }
        break;
      case NodeKind::Heading:
        cr();
        out += fmt::format("<h{}>", n.depth);
        children(n);
        out += fmt::format("</h{}>\n", n.depth);
        break;
      case NodeKind::Blockquote:
        cr();
        out += "<blockquote>\n";
        children(n);
        cr();
        out += "</blockquote>\n";
        break;
      case NodeKind::List:
        cr();
        if (n.ordered) out += n.start && *n.start != 1 ? fmt::format("<ol start=\"{}\">\n", *n.start) : "<ol>\n";
        else out += "<ul>\n";
        for (const Node& item : n.children) {
          cr();
          out += "<li>";
          if (item.checked) {
            out += *item.checked ? "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> "
                                 : "<input type=\"checkbox\" disabled=\"\" /> ";
          }
          children(item, !n.spread);
          out += "</li>\n";
        }
        out += n.ordered ? "</ol>\n" : "</ul>\n";
        break;
      case NodeKind::Code: {
        cr();
        out += "<pre><code";
        if (n.lang()) out += " class=\"language-" + escape(*n.lang()) + "\"";
        out += ">";
        std::string v = n.value;
        if (!v.empty()) v += '\n';
        out += escape(v);
        out += "</code></pre>\n";
        break;
      }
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
        out += "<em>";
        children(n);
        out += "</em>";
        break;
      case NodeKind::Strong:
        out += "<strong>";
        children(n);
        out += "</strong>";
        break;
      case NodeKind::Delete:
        out += "<del>";
        children(n);
        out += "</del>";
        break;
      case NodeKind::InlineCode: {
        std::string v = n.value;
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
        link_open(n.url(), n.title());
        children(n);
        out += "</a>";
        break;
      case NodeKind::Image:
        image(n.url(), n.title(), n.alt());
        break;
      case NodeKind::LinkReference: {
        const Node* d = definitions.at(n.identifier());
        link_open(d->url(), d->title());
        children(n);
        out += "</a>";
        break;
      }
      case NodeKind::ImageReference: {
        const Node* d = definitions.at(n.identifier());
        image(d->url(), d->title(), n.alt());
        break;
      }
      case NodeKind::Table: {
        cr();
        const auto& align = n.align();
        out += "<table>\n<thead>\n";
        cells(n.children.front(), align, true);
        out += "</thead>\n";
        if (n.children.size() > 1) {
          out += "<tbody>\n";
          for (size_t i = 1; i < n.children.size(); ++i) cells(n.children[i], align, false);
          out += "</tbody>\n";
        }
        out += "</table>\n";
        break;
      }
      case NodeKind::FootnoteReference: {
        const std::string& id = n.identifier();
        auto [it, fresh] = footnote_numbers.emplace(id, int(footnote_numbers.size()) + 1);
        if (fresh) footnote_order.push_back(id);
        int calls = ++footnote_calls[id];
        std::string ref = fmt::format("fnref-{}", escape(n.label()));
        if (calls > 1) ref += fmt::format("-{}", calls);
        out += fmt::format("<sup class=\"footnote-ref\"><a href=\"#fn-{}\" id=\"{}\" data-footnote-ref>{}</a></sup>",
                           escape(n.label()), ref, it->second);
        break;
      }
      case NodeKind::FootnoteDefinition:
      case NodeKind::Definition:
      case NodeKind::Yaml:
      case NodeKind::Toml:
        break;
      case NodeKind::TableRow:
      case NodeKind::TableCell:
      case NodeKind::ListItem:
        children(n);
        break;
    }
  }

  void footnotes() {
    if (footnote_order.empty()) return;
    cr();
    out += "<section class=\"footnotes\" data-footnotes>\n<ol>\n";
    for (const std::string& id : footnote_order) {
      const Node* d = footnote_defs.at(id);
      std::string label = escape(d->label());
      out += fmt::format("<li id=\"fn-{}\">\n", label);
      std::string backs;
      int calls = footnote_calls[id];
      for (int k = 1; k <= calls; ++k) {
        std::string ref = k == 1 ? fmt::format("fnref-{}", label) : fmt::format("fnref-{}-{}", label, k);
        backs += fmt::format(" <a href=\"#{}\" class=\"footnote-backref\" data-footnote-backref "
                             "aria-label=\"Back to content\">↩{}</a>",
                             ref, k > 1 ? fmt::format("<sup class=\"footnote-ref\">{}</sup>", k) : "");
      }
      bool placed = false;
      for (size_t i = 0; i < d->children.size(); ++i) {
        const Node& c = d->children[i];
        if (i + 1 == d->children.size() && c.kind == NodeKind::Paragraph) {
          cr();
          out += "<p>";
          children(c);
          out += backs + "</p>\n";
          placed = true;
        } else {
          node(c, false);
        }
      }
      if (!placed) {
        cr();
        out += backs.substr(1) + "\n";
      }
      out += "</li>\n";
    }
    out += "</ol>\n</section>\n";
  }
};

}  // namespace

std::string write_html(const Node& root) {
  Writer w;
  w.collect(root);
  w.node(root, false);
  w.footnotes();
  return w.out;
}

}  // namespace orv_markdown::testing
