// Pie chart statements: showData, the title and "label" : value slices.
#include <orv_mermaid/parse_kinds.hpp>

#include <cmath>
#include <cstdlib>

namespace orv_mermaid::kinds {

// Reads what follows "pie" on the header line, then one quoted label and value per line. The lines
// must not be empty, as the header is read at once. Slices gather in a local chart that reaches
// the diagram only after the last line passes, while a title is written to the diagram directly.
orv::Result<void> parse_pie(const std::vector<syntax::Line>& lines, Diagram& out) {
  PieChart p;
  std::string_view head = syntax::after_keyword(lines[0].text, "pie");
  // showData may stand before title, as in "pie showData title Pets"; the title takes the rest of
  // the line.
  auto header_word = [&](std::string_view h) -> orv::Result<void> {
    if (h.empty()) return {};
    if (syntax::keyword(h, "showData")) {
      p.show_data = true;
      h = syntax::after_keyword(h, "showData");
    }
    if (syntax::keyword(h, "title")) {
      out.title = syntax::clean_label(syntax::after_keyword(h, "title"));
      return {};
    }
    if (!h.empty()) return syntax::syntax_error(lines[0].number, "unexpected \"" + std::string(h.substr(0, 20)) + "\" after pie");
    return {};
  };
  ORV_TRY(header_word(head));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view l = lines[i].text;
    if (syntax::keyword(l, "showData")) {
      p.show_data = true;
      continue;
    }
    if (syntax::common_statement(lines, i, out)) continue;
    if (!l.starts_with("\"")) return syntax::syntax_error(lines[i].number, "a slice is written \"label\" : value");
    std::size_t q = l.find('"', 1);
    if (q == std::string_view::npos) return syntax::syntax_error(lines[i].number, "a slice label is not closed with a quote");
    std::string_view rest = syntax::trim(l.substr(q + 1));
    if (!rest.starts_with(":")) return syntax::syntax_error(lines[i].number, "a slice label is followed by \":\" and its value");
    std::string value(syntax::trim(rest.substr(1)));
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    // The end check refuses "12abc", the finite check refuses "inf", "nan" and overflow such as
    // 1e999, and an empty value needs its own test because strtod leaves end on the terminator.
    if (value.empty() || *end != '\0' || !std::isfinite(v) || v < 0)
      return syntax::syntax_error(lines[i].number, "the value \"" + value.substr(0, 20) + "\" is not a positive number");
    p.slices.push_back({syntax::clean_label(l.substr(0, q + 1)), v});
  }
  out.kind = DiagramKind::Pie;
  out.body = std::move(p);
  return {};
}

}  // namespace orv_mermaid::kinds
