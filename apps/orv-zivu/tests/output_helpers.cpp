/*
 * Gives the output tests scratch folders, whole-file reads and writes, a sorted corpus listing and
 * a flat record of a parsed page. read_page parses with gumbo and hands the root to walk, which
 * goes down the tree once and appends to a single PageReading in document order. The strings are
 * copied out, so they outlive the gumbo tree, which is freed before read_page returns.
 */
#include "output_helpers.hpp"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace orv_zivu::output::testing {

TempFolder::TempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "orv-output-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so path_ takes tmpl only afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened inserts nothing, so a missing file and an empty one both read as
  // "".
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

fs::path corpus_folder() { return fs::path(ORV_ZIVU_TEST_DATA) / "output"; }

std::vector<fs::path> corpus_documents() {
  std::vector<fs::path> out;
  // No error_code here, unlike folder_names: a missing corpus throws instead of passing as an
  // empty list.
  for (const auto& e : fs::directory_iterator(corpus_folder()))
    if (e.path().extension() == ".md") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

void walk(const GumboNode* node, PageReading& r, bool in_body) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) {
    if (in_body) r.text += node->v.text.text;
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& el = node->v.element;
  const char* name = el.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(el.tag);
  bool body = in_body || el.tag == GUMBO_TAG_BODY;
  switch (el.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
      r.scripts.push_back(name);
      break;
    case GUMBO_TAG_STYLE:
      if (body) r.scripts.push_back(name);
      break;
    default: break;
  }
  for (unsigned i = 0; i < el.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
    std::string n = a->name;
    // A bare "on" is too short to count; onclick on a div is stored as "div onclick".
    if (n.size() > 2 && (n[0] == 'o' || n[0] == 'O') && (n[1] == 'n' || n[1] == 'N'))
      r.events.push_back(std::string(name) + " " + n);
    if (n == "href" || n == "xlink:href") r.hrefs.push_back(a->value);
    if (n == "src") r.sources.push_back(a->value);
  }
  // SVG keeps its text (formula glyphs are outlines), which a reader of the page does not see.
  if (el.tag == GUMBO_TAG_SVG) {
    // Passing false keeps the drawing's text out, while its scripts, events and addresses are
    // still collected.
    for (unsigned i = 0; i < el.children.length; ++i) walk(static_cast<const GumboNode*>(el.children.data[i]), r, false);
    return;
  }
  for (unsigned i = 0; i < el.children.length; ++i) walk(static_cast<const GumboNode*>(el.children.data[i]), r, body);
}

}  // namespace

PageReading read_page(std::string_view html) {
  PageReading r;
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  // The installed header keeps the error record opaque; how many there are is what counts.
  r.errors = out->errors.length;
  walk(out->root, r, false);
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return r;
}

}  // namespace orv_zivu::output::testing
