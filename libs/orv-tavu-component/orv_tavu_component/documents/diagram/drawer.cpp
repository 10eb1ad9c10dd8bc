#include <orv_tavu_component/documents/diagram/drawer.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>

#include <orv_mermaid/render.hpp>
#include <orv_mermaid/theme.hpp>

#include <orv/log.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <cairo-svg.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <fmt/format.h>
#include <mutex>
#include <unordered_map>

namespace orv_tavu_component::documents::diagram {
namespace {

constexpr const char* kTarget = "orv_tavu_component::documents::diagram";
constexpr const char* kRendererFailed = "the Mermaid renderer could not draw this diagram";

void load_bundled(orv_mermaid::FontDatabase& db, const char* path) {
  auto bytes = Assets::file(path);
  if (!bytes) {
    orv::log_debug(kTarget, "diagram: no bundled {}", path);
    return;
  }
  auto loaded = db.load_font_data(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  if (!loaded) orv::log_error(kTarget, "diagram: bundled {} did not load: {}", path, loaded.error().text());
}

bool is_white(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0; }

std::u32string utf32(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto [c, n] = tree::chars::decode_at(s, i);
    out += c;
    i += n;
  }
  return out;
}

// Whether some face of the diagram fonts has a glyph for c; faces are opened once.
class Coverage {
 public:
  Coverage() {
    if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    if (!lib_) return;
    for (const orv_mermaid::FontFace& f : diagram_fonts().faces()) {
      FT_Face face = nullptr;
      int err = f.data ? FT_New_Memory_Face(lib_, f.data->data(), FT_Long(f.data->size()), f.index, &face)
                       : FT_New_Face(lib_, f.path.c_str(), f.index, &face);
      if (err == 0) faces_.push_back(face);
    }
  }
  ~Coverage() {
    for (FT_Face f : faces_) FT_Done_Face(f);
    if (lib_) FT_Done_FreeType(lib_);
  }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  bool covers(char32_t c) {
    auto it = seen_.find(c);
    if (it != seen_.end()) return it->second;
    bool found = false;
    for (FT_Face f : faces_) {
      if (FT_Get_Char_Index(f, FT_ULong(c)) != 0) {
        found = true;
        break;
      }
    }
    seen_.emplace(c, found);
    return found;
  }

 private:
  FT_Library lib_ = nullptr;
  std::vector<FT_Face> faces_;
  std::unordered_map<char32_t, bool> seen_;
};

struct TextCount {
  size_t elements = 0;  // "text" elements holding visible text
  size_t missing = 0;   // letters no face can draw
};

void count_texts(xmlNode* node, Coverage& coverage, TextCount& count) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcmp(n->name, BAD_CAST "text") == 0) {
      xmlChar* content = xmlNodeGetContent(n);
      std::u32string text = utf32(content ? reinterpret_cast<const char*>(content) : "");
      xmlFree(content);
      bool visible = false;
      for (char32_t c : text) {
        if (is_white(c)) continue;
        visible = true;
        if (!coverage.covers(c)) ++count.missing;
      }
      if (visible) ++count.elements;
      continue;
    }
    count_texts(n->children, coverage, count);
  }
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string hex_colour(const theme::Hsla& colour) {
  theme::Rgba rgba = theme::to_rgba(colour);
  auto byte = [](float v) {
    double c = std::clamp(double(v), 0.0, 1.0) * 255.0;
    return static_cast<unsigned>(std::round(c));
  };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(rgba.r), byte(rgba.g), byte(rgba.b));
}

const orv_mermaid::FontDatabase& diagram_fonts() {
  static const orv_mermaid::FontDatabase db = [] {
    using G = orv_mermaid::GenericFamily;
    orv_mermaid::FontDatabase f;
    f.set_generic_family(G::Serif, "Times New Roman");
    f.set_generic_family(G::SansSerif, "Arial");
    f.set_generic_family(G::Cursive, "Comic Sans MS");
    f.set_generic_family(G::Fantasy, "Impact");
    f.set_generic_family(G::Monospace, "Courier New");
    f.load_system_fonts();
    load_bundled(f, "fonts/ibm-plex-sans/IBMPlexSans-Regular.ttf");
    load_bundled(f, "fonts/lilex/Lilex-Regular.ttf");
    const std::pair<G, const char*> order[] = {{G::SansSerif, "sans-serif"}, {G::Serif, "serif"},
                                               {G::Monospace, "monospace"},  {G::Cursive, "cursive"},
                                               {G::Fantasy, "fantasy"}};
    for (auto [generic, name] : order) {
      if (f.query(name)) continue;
      f.set_generic_family(generic, generic == G::Monospace ? "Lilex" : "IBM Plex Sans");
    }
    orv::log_info(kTarget, "diagram: {} font faces for measuring and export", f.faces().size());
    return f;
  }();
  return db;
}

SvgResult Drawer::render_svg(const DiagramKey& key) {
  orv_mermaid::Theme theme = key.dark ? orv_mermaid::dark_theme() : orv_mermaid::light_theme();
  if (auto r = theme.set_background(key.background); !r) return Failure{r.error().text()};
  if (auto r = theme.set_text_colour(key.text_colour); !r) return Failure{r.error().text()};
  orv::Result<std::string> svg = orv::fail(orv::ErrorKind::Other, "not drawn");
  try {
    svg = orv_mermaid::render_svg(*key.source, theme, diagram_fonts());
  } catch (const std::exception&) {
    svg = orv::fail(orv::ErrorKind::Other, "the renderer threw");
  }
  if (svg) return SvgText{std::move(*svg)};
  if (svg.error().kind() == orv::ErrorKind::Other) {
    orv::log_error(kTarget, "diagram: the renderer failed on a parsed diagram");
    return Failure{kRendererFailed};
  }
  return Failure{svg.error().text()};
}

SvgResult Drawer::parse_svg(std::string_view svg) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    std::string text = error ? error->message : "the SVG could not be read";
    if (error) g_error_free(error);
    return Failure{text};
  }
  gdouble width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    RsvgRectangle ink{}, logical{};
    rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
    width = logical.width;
    height = logical.height;
  }

  // The plain XML reading: no network, no document type, no entity expansion.
  xmlDocPtr doc = xmlReadMemory(svg.data(), int(svg.size()), "diagram.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (!doc || doc->intSubset) {
    if (doc) xmlFreeDoc(doc);
    g_object_unref(handle);
    return Failure{doc ? "an SVG with a document type is refused" : "the SVG is no well-formed XML"};
  }
  TextCount count;
  {
    Coverage coverage;
    count_texts(xmlDocGetRootElement(doc), coverage, count);
  }
  xmlFreeDoc(doc);
  if (count.missing > 0) {
    size_t set = count.elements;
    orv::log_error("orv_tavu_component::documents::diagram", "svg: {} of {} texts set, {} letters without a font", set,
                   count.elements, count.missing);
    g_object_unref(handle);
    return Failure{"no installed font has every letter here"};
  }

  std::string out;
  cairo_surface_t* surface = cairo_svg_surface_create_for_stream(append_bytes, &out, width, height);
  cairo_t* cr = cairo_create(surface);
  RsvgRectangle viewport{0, 0, width, height};
  gboolean drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (!drawn) {
    std::string text = error ? error->message : "the SVG could not be drawn";
    if (error) g_error_free(error);
    return Failure{text};
  }
  if (status != CAIRO_STATUS_SUCCESS) return Failure{cairo_status_to_string(status)};
  return SvgText{std::move(out)};
}

SvgResult Drawer::export_svg(std::string_view source) {
  DiagramKey key{std::make_shared<const std::string>(source), "#ffffff", "#000000", 100, false};
  SvgResult svg = render_svg(key);
  if (auto* f = std::get_if<Failure>(&svg)) return *f;
  return parse_svg(std::get<SvgText>(svg).svg);
}

}  // namespace orv_tavu_component::documents::diagram
