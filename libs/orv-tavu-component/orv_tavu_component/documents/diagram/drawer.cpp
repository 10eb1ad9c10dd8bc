/*
 * Turns Mermaid source into SVG, then into a bitmap for the screen or into SVG with outlined
 * letters for export. Both paths start in render_svg; load rasterizes its text, while parse_svg
 * counts letters without a font and redraws the SVG through librsvg onto a cairo surface. Texts
 * are measured with the database of diagram_fonts but drawn through fontconfig, so load_bundled
 * gives the bundled faces to both. Hence an order: the database is filled and librsvg loaded
 * before use_own_font_map, which acts once per thread. Errors travel as Failure text until job
 * makes them a Result.
 */
#include <orv_tavu_component/documents/diagram/drawer.hpp>

#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/documents/tree/chars.hpp>

#include <orv_mermaid/render.hpp>
#include <orv_mermaid/theme.hpp>

#include <orv/log.hpp>
#include <orv/shared_library.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/svg.hpp>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <fmt/core.h>
#include <unordered_map>

namespace orv_tavu_component::documents::diagram {
namespace {

constexpr const char* kTarget = "orv_tavu_component::documents::diagram";
constexpr const char* kRendererFailed = "the Mermaid renderer could not draw this diagram";

// A private folder of the bundled faces as files, for fontconfig, which librsvg's text goes
// through and which takes fonts only by path. It goes when the process ends.
class FontFolder {
 public:
  FontFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-diagram-fonts-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so the pattern holds the real name only after
    // the call succeeds. On failure dir_ stays empty, which the destructor, add and
    // use_own_font_map all take to mean that there is no folder.
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~FontFolder() {
    if (dir_.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;

  // Puts the face where the drawing threads' own font maps find it, so that the SVG reader draws
  // the texts in the face that measured them. fontconfig's shared configuration is left alone: Qt
  // reads it on the main thread without a lock, and a face added from here would race that read.
  orv::Result<void> add(std::string_view name, std::span<const std::uint8_t> bytes) {
    if (dir_.empty()) return orv::fail(orv::ErrorKind::Other, "no private folder for fonts");
    // Only the last part of the asset path is kept: "fonts/lilex/Lilex-Regular.ttf" is written as
    // "Lilex-Regular.ttf" directly in the folder. Two bundled faces therefore need different file
    // names, or the later one would overwrite the earlier.
    std::filesystem::path file = dir_ / std::filesystem::path(name).filename();
    {
      // The inner block closes the stream, and so flushes it, before fontconfig opens the same
      // file below.
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      if (!out) return orv::fail(orv::ErrorKind::Other, "{}: the font could not be written", file.string());
    }
    // This font set is only a probe and is destroyed at once. The drawing threads pick the file up
    // later, when use_own_font_map adds the whole folder to their configuration.
    if (FcFontSet* faces = FcFontSetCreate()) {
      // Read here once, so that a face fontconfig cannot take is told as before.
      const bool read = FcFileScan(faces, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse);
      const bool any = read && faces->nfont > 0;
      FcFontSetDestroy(faces);
      if (!any) return orv::fail(orv::ErrorKind::InvalidData, "{}: fontconfig does not read it", file.string());
    }
    return {};
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// One folder serves the whole process. It is created at the first call, which load_bundled or
// use_own_font_map makes, and removed with the other static objects at exit.
FontFolder& font_folder() {
  static FontFolder folder;
  return folder;
}

// Qt files the faces it was handed with fontconfig under names only Qt can open, so librsvg's
// text, finding them first, would come out as empty boxes. The drawing threads give Pango a font
// map of their own over the installed fonts and the private folder. Pango is reached through the
// librsvg that loaded it, so nothing more is linked for it.
void use_own_font_map() {
  // A font map is the default of one thread only, so each drawing thread has to pass through here
  // once. The flag is set before the work, so a thread whose attempt fails stays on the shared map
  // and does not try again.
  thread_local bool done = false;
  if (done) return;
  done = true;
  using NewMap = void* (*)(int);
  using SetConfig = void (*)(void*, FcConfig*);
  using SetDefault = void (*)(void*);
  // RTLD_NOLOAD finds a library only if it is already in the process. rsvg() must therefore have
  // succeeded before the first call on a thread; parse_svg and load see to this by calling
  // read_svg first.
  void* cairo_lib = dlopen("libpangocairo-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  void* ft_lib = dlopen("libpangoft2-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  auto new_map = cairo_lib ? reinterpret_cast<NewMap>(dlsym(cairo_lib, "pango_cairo_font_map_new_for_font_type")) : nullptr;
  auto set_default = cairo_lib ? reinterpret_cast<SetDefault>(dlsym(cairo_lib, "pango_cairo_font_map_set_default")) : nullptr;
  auto set_config = ft_lib ? reinterpret_cast<SetConfig>(dlsym(ft_lib, "pango_fc_font_map_set_config")) : nullptr;
  if (!new_map || !set_default || !set_config) {
    orv::log_debug(kTarget, "diagram: no font map of its own; texts use the shared one");
    return;
  }
  // This is a fresh configuration holding the installed fonts, separate from the shared one. The
  // private folder is read into it now, so a face put into the folder later is not seen by this
  // thread; diagram_fonts has to be built before.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  if (!font_folder().dir().empty())
    FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(font_folder().dir().c_str()));
  void* map = new_map(CAIRO_FONT_TYPE_FT);
  if (map) {
    set_config(map, config);  // the map keeps its own reference
    set_default(map);         // and the thread keeps the map
  }
  // Drops the reference taken at creation; the map holds its own, so the configuration lives on as
  // long as the map needs it.
  FcConfigDestroy(config);
}

// Gives one bundled face to both sides: the database that measures texts and the folder that
// librsvg's text is drawn from. The folder comes second, so a face the database refused is not
// offered for drawing either. A failure is logged and not passed on, and the diagram fonts are
// then built without that face.
void load_bundled(orv_mermaid::FontDatabase& db, const char* path) {
  auto bytes = Assets::file(path);
  if (!bytes) {
    orv::log_debug(kTarget, "diagram: no bundled {}", path);
    return;
  }
  auto loaded = db.load_font_data(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  if (!loaded) {
    orv::log_error(kTarget, "diagram: bundled {} did not load: {}", path, loaded.error().text());
    return;
  }
  if (auto shared = font_folder().add(path, *bytes); !shared)
    orv::log_warn(kTarget, "diagram: {} is measured but not drawn: {}", path, shared.error().text());
}

// The no-break space, 0xA0, counts as white too. A text made of nothing but such characters is not
// counted as an element, and no glyph is asked for them.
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

// The faces of one font database, opened once for a count: whether a face, or any face, has a
// glyph for a character.
class Coverage {
 public:
  // One entry is pushed for each database face, a null one where FreeType cannot open it, so that
  // an index into faces_ is also an index into fonts_->faces(). Faces in memory are opened without
  // a copy of their bytes, so the database must outlive this object. Without a database or a
  // FreeType library the list stays empty and covers answers false for every character.
  explicit Coverage(const orv_mermaid::FontDatabase* fonts) : fonts_(fonts) {
    if (!fonts || FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    if (!lib_) return;
    for (const orv_mermaid::FontFace& f : fonts->faces()) {
      FT_Face face = nullptr;
      int err = f.data ? FT_New_Memory_Face(lib_, f.data->data(), FT_Long(f.data->size()), f.index, &face)
                       : FT_New_Face(lib_, f.path.c_str(), f.index, &face);
      faces_.push_back(err == 0 ? face : nullptr);
    }
  }
  ~Coverage() {
    // The faces go before the library, because FT_Done_FreeType also destroys the faces still open
    // in it and their pointers would then dangle.
    for (FT_Face f : faces_)
      if (f) FT_Done_Face(f);
    if (lib_) FT_Done_FreeType(lib_);
  }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;

  // The chosen face first; the others stand in for a letter it lacks, as the reader's fallback does.
  bool covers(const orv_mermaid::FontFace* chosen, char32_t c) {
    if (chosen && fonts_) {
      // The index comes from pointer distance, so the chosen face must be an element of the faces
      // of this same database and not a copy. The bounds check matters when FreeType did not start
      // and faces_ is empty.
      auto i = size_t(chosen - fonts_->faces().data());
      if (i < faces_.size() && has(faces_[i], c)) return true;
    }
    // The search over all faces does not depend on the chosen one, so its answer is kept per
    // character. A letter repeated through a diagram costs one full search at most, and a missing
    // letter is remembered as well.
    auto it = any_.find(c);
    if (it != any_.end()) return it->second;
    bool found = std::any_of(faces_.begin(), faces_.end(), [&](FT_Face f) { return has(f, c); });
    any_.emplace(c, found);
    return found;
  }

 private:
  static bool has(FT_Face f, char32_t c) { return f && FT_Get_Char_Index(f, FT_ULong(c)) != 0; }
  const orv_mermaid::FontDatabase* fonts_;
  FT_Library lib_ = nullptr;
  std::vector<FT_Face> faces_;
  std::unordered_map<char32_t, bool> any_;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits a CSS family list, dropping the blanks around each name, one pair of matching quotes and
// empty entries. For example 'IBM Plex Sans', Arial,, serif gives the three names IBM Plex Sans,
// Arial and serif, in the order of preference that default_font_choice follows.
std::vector<std::string> family_list(std::string_view value) {
  std::vector<std::string> out;
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view one = trimmed(value.substr(0, comma));
    if (one.size() >= 2 && (one.front() == '"' || one.front() == '\'') && one.back() == one.front())
      one = one.substr(1, one.size() - 2);
    if (!one.empty()) out.emplace_back(one);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

// One font property of an element, from its attribute or its style declarations.
void apply_font_property(std::string_view name, std::string_view value, FontRequest& request) {
  value = trimmed(value);
  if (value.empty() || value == "inherit") return;
  if (name == "font-family") {
    request.families = family_list(value);
  } else if (name == "font-weight") {
    if (value == "normal") request.weight = 400;
    else if (value == "bold") request.weight = 700;
    else if (value == "bolder") request.weight = std::min(900, request.weight + 300);
    else if (value == "lighter") request.weight = std::max(100, request.weight - 300);
    else if (int w = std::atoi(std::string(value).c_str()); w >= 1 && w <= 1000) request.weight = w;
  } else if (name == "font-style") {
    request.italic = value == "italic" || value == "oblique";
  }
}

// libxml2 is opened at the first diagram whose texts are counted, not with every start of the
// program; it stays the system's library, which its security updates reach.
struct Xml {
  xmlDocPtr (*read_memory)(const char*, int, const char*, const char*, int);
  xmlNodePtr (*root_element)(const xmlDoc*);
  void (*free_doc)(xmlDocPtr);
  xmlChar* (*get_prop)(const xmlNode*, const xmlChar*);
  xmlChar* (*node_content)(const xmlNode*);
  int (*strcmp)(const xmlChar*, const xmlChar*);
  xmlFreeFunc* free;  // the library's own deallocator, a variable of its
};

orv::Result<const Xml*> xml_library() {
  return orv::SharedLibrary::bound_once<Xml>(
      ORV_XML_LIBRARY, "svg: the XML library", [](orv::SharedLibrary& lib, Xml& x) {
    lib.bind(x.read_memory, "xmlReadMemory");
    lib.bind(x.root_element, "xmlDocGetRootElement");
    lib.bind(x.free_doc, "xmlFreeDoc");
    lib.bind(x.get_prop, "xmlGetProp");
    lib.bind(x.node_content, "xmlNodeGetContent");
    lib.bind(x.strcmp, "xmlStrcmp");
    // xmlFree is a variable holding a function pointer, not a function. The lookup gives the
    // variable's address, which is why calls are written (*x.free)(v).
    lib.bind(x.free, "xmlFree");
  });
}

// Takes the parent's request by value, so what one element sets reaches its children but not its
// siblings. The three attributes are read first and the style declarations after them, so style
// wins where both name a property, as in CSS. Strings from get_prop belong to the caller and are
// freed here, after the views into them are done with.
FontRequest font_of(const Xml& x, xmlNode* n, FontRequest inherited) {
  for (const char* name : {"font-family", "font-weight", "font-style"}) {
    if (xmlChar* v = x.get_prop(n, BAD_CAST name)) {
      apply_font_property(name, reinterpret_cast<const char*>(v), inherited);
      (*x.free)(v);
    }
  }
  if (xmlChar* v = x.get_prop(n, BAD_CAST "style")) {
    std::string_view style(reinterpret_cast<const char*>(v));
    // Each round takes one declaration. In "font-size:12px; font-weight:bold" the first is passed
    // on and matches no known property, and the second sets the weight to 700.
    while (!style.empty()) {
      size_t semi = style.find(';');
      std::string_view decl = style.substr(0, semi);
      if (size_t colon = decl.find(':'); colon != std::string_view::npos)
        apply_font_property(trimmed(decl.substr(0, colon)), decl.substr(colon + 1), inherited);
      if (semi == std::string_view::npos) break;
      style.remove_prefix(semi + 1);
    }
    (*x.free)(v);
  }
  return inherited;
}

struct TextCount {
  size_t elements = 0;  // "text" elements holding visible text
  size_t set = 0;       // of those, the ones a face was found for
  size_t missing = 0;   // letters no face can draw
};

// Walks the siblings from node on and goes down into each element that is not a "text", handing on
// the fonts collected so far. A "text" element is counted as one unit: its content, with that of
// nested elements, is joined and judged by the font of the element itself, and the walk does not
// enter it.
void count_texts(const Xml& x, xmlNode* node, const FontRequest& inherited, const SvgOptions& options,
                 Coverage& coverage, TextCount& count) {
  for (xmlNode* n = node; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    FontRequest font = font_of(x, n, inherited);
    if (x.strcmp(n->name, BAD_CAST "text") != 0) {
      count_texts(x, n->children, font, options, coverage, count);
      continue;
    }
    xmlChar* content = x.node_content(n);
    std::u32string text = utf32(content ? reinterpret_cast<const char*>(content) : "");
    if (content) (*x.free)(content);
    if (std::all_of(text.begin(), text.end(), is_white)) continue;
    ++count.elements;
    const orv_mermaid::FontFace* face =
        options.fonts && options.font_choice ? options.font_choice(*options.fonts, font) : nullptr;
    // An element without a face leaves set behind elements, which is enough for parse_svg to
    // refuse the SVG, so its letters are not counted as missing as well.
    if (!face) continue;
    ++count.set;
    for (char32_t c : text)
      if (!is_white(c) && !coverage.covers(face, c)) ++count.missing;
  }
}

// librsvg and cairo (its dependency, found through it) are loaded at the first diagram drawn,
// not with the program.
struct Rsvg {
  RsvgHandle* (*new_from_data)(const guint8*, gsize, GError**);
  void (*set_dpi)(RsvgHandle*, double);
  gboolean (*intrinsic_size_in_pixels)(RsvgHandle*, gdouble*, gdouble*);
  gboolean (*geometry_for_element)(RsvgHandle*, const char*, RsvgRectangle*, RsvgRectangle*, GError**);
  gboolean (*render_document)(RsvgHandle*, cairo_t*, const RsvgRectangle*, GError**);
  void (*object_unref)(gpointer);
  void (*error_free)(GError*);
  cairo_surface_t* (*svg_surface_create_for_stream)(cairo_write_func_t, void*, double, double);
  void (*svg_surface_set_document_unit)(cairo_surface_t*, cairo_svg_unit_t);
  cairo_t* (*create)(cairo_surface_t*);
  void (*destroy)(cairo_t*);
  void (*surface_finish)(cairo_surface_t*);
  cairo_status_t (*surface_status)(cairo_surface_t*);
  void (*surface_destroy)(cairo_surface_t*);
  const char* (*status_to_string)(cairo_status_t);
};

// The one handle also yields the glib and cairo names, because a symbol lookup on a library
// searches its dependencies too. Functions are found by name alone, so nothing checks the field
// types of Rsvg against the library; a field and its name have to be changed together.
orv::Result<const Rsvg*> rsvg() {
  return orv::SharedLibrary::bound_once<Rsvg>(
      "librsvg-2.so.2", "svg: the SVG library", [](orv::SharedLibrary& lib, Rsvg& r) {
    lib.bind(r.new_from_data, "rsvg_handle_new_from_data");
    lib.bind(r.set_dpi, "rsvg_handle_set_dpi");
    lib.bind(r.intrinsic_size_in_pixels, "rsvg_handle_get_intrinsic_size_in_pixels");
    lib.bind(r.geometry_for_element, "rsvg_handle_get_geometry_for_element");
    lib.bind(r.render_document, "rsvg_handle_render_document");
    lib.bind(r.object_unref, "g_object_unref");
    lib.bind(r.error_free, "g_error_free");
    lib.bind(r.svg_surface_create_for_stream, "cairo_svg_surface_create_for_stream");
    lib.bind(r.svg_surface_set_document_unit, "cairo_svg_surface_set_document_unit");
    lib.bind(r.create, "cairo_create");
    lib.bind(r.destroy, "cairo_destroy");
    lib.bind(r.surface_finish, "cairo_surface_finish");
    lib.bind(r.surface_status, "cairo_surface_status");
    lib.bind(r.surface_destroy, "cairo_surface_destroy");
    lib.bind(r.status_to_string, "cairo_status_to_string");
  });
}

// g_object_unref is not linked, so the deleter carries the function table with it. parse_svg takes
// the table back out of the deleter to draw with the same library.
struct HandleDeleter {
  const Rsvg* r;
  void operator()(RsvgHandle* h) const { r->object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

struct ReadSvg {
  Handle handle;
  double width = 0, height = 0;
};

// Takes over the error: the message is copied first and the error freed after. A null error, or
// one without a message, gives the text in otherwise.
std::string glib_text(const Rsvg& r, GError* error, const char* otherwise) {
  std::string text = error && error->message ? error->message : otherwise;
  if (error) r.error_free(error);
  return text;
}

// The tree of an SVG and its size in user units; a document type is refused before librsvg sees
// the text, since librsvg would expand its entities.
std::variant<ReadSvg, Failure> read_svg(std::string_view svg) {
  if (auto checked = orv_gui::check_svg_text(svg); !checked) return Failure{checked.error().text()};
  auto lib = rsvg();
  if (!lib) return Failure{lib.error().text()};
  const Rsvg& r = **lib;
  GError* error = nullptr;
  RsvgHandle* handle = r.new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) return Failure{glib_text(r, error, "the SVG could not be read")};
  // The handle is given to its owner before anything else can return, so the later steps need no
  // cleanup of their own.
  ReadSvg out{Handle(handle, HandleDeleter{&r})};
  // The resolution has to be set before the size is asked for, since lengths in physical units
  // depend on it: at 96 dpi a width of 1in is 96 pixels.
  r.set_dpi(handle, 96);
  // librsvg gives no pixel size when the root's width or height is, for example, a percentage. The
  // logical rectangle of the whole document then stands in, null meaning the root element. The
  // rectangles start at zero because the result of the call is not looked at.
  if (!r.intrinsic_size_in_pixels(handle, &out.width, &out.height)) {
    RsvgRectangle ink{}, logical{};
    r.geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
    out.width = logical.width;
    out.height = logical.height;
  }
  return out;
}

// cairo hands over its output in pieces, and they are appended in order to the string behind
// closure. That string has to live until the surface is finished.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Each channel is clamped and then rounded, so (1, 0.5, 0) becomes #ff8000. Without the clamp a
// channel of 1.01 would round to 258, which prints as the three digits 102 and breaks the
// six-digit form.
std::string hex_colour(const theme::Hsla& colour) {
  theme::Rgba rgba = theme::to_rgba(colour);
  auto byte = [](float v) {
    double c = std::clamp(double(v), 0.0, 1.0) * 255.0;
    return static_cast<unsigned>(std::round(c));
  };
  return fmt::format("#{:02x}{:02x}{:02x}", byte(rgba.r), byte(rgba.g), byte(rgba.b));
}

const orv_mermaid::FontDatabase& diagram_fonts() {
  // Built inside the initializer of a static, so threads arriving together wait for one build. The
  // database is const from then on, which keeps pointers to its faces valid for Coverage and the
  // font choices. Building it also fills the private font folder.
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
      // A generic family that already resolves on this system is kept. Only one that finds nothing
      // is pointed at a bundled face: without Arial, "sans-serif" becomes IBM Plex Sans, and
      // "monospace" alone goes to Lilex. The bundled faces are loaded before this loop so that the
      // names exist.
      if (f.query(name)) continue;
      f.set_generic_family(generic, generic == G::Monospace ? "Lilex" : "IBM Plex Sans");
    }
    orv::log_info(kTarget, "diagram: {} font faces for measuring and export", f.faces().size());
    return f;
  }();
  return db;
}

// Needs a key with a source, which is dereferenced here. The light or dark theme supplies the base
// and the key's two colours are laid over it, so a colour the theme does not accept ends the
// drawing before the renderer runs.
SvgResult Drawer::render_svg(const DiagramKey& key) {
  orv_mermaid::Theme theme = key.dark ? orv_mermaid::dark_theme() : orv_mermaid::light_theme();
  if (auto r = theme.set_background(key.background); !r) return Failure{r.error().text()};
  if (auto r = theme.set_text_colour(key.text_colour); !r) return Failure{r.error().text()};
  orv::Result<std::string> svg = orv::fail(orv::ErrorKind::Other, "not drawn");
  try {
    svg = orv_mermaid::render_svg(*key.source, theme, diagram_fonts());
  } catch (const std::exception&) {
    // An exception becomes an error of kind Other and so shares the branch below: it is logged and
    // answered with the fixed text. Errors of other kinds are shown in the renderer's own words.
    svg = orv::fail(orv::ErrorKind::Other, "the renderer threw");
  }
  if (svg) return SvgText{std::move(*svg)};
  if (svg.error().kind() == orv::ErrorKind::Other) {
    orv::log_error(kTarget, "diagram: the renderer failed on a parsed diagram");
    return Failure{kRendererFailed};
  }
  return Failure{svg.error().text()};
}

// Goes through the families in order and stops at the first that has a face, so weight and slant
// choose within a family and never move a text to a later one. An empty list gives null.
const orv_mermaid::FontFace* default_font_choice(const orv_mermaid::FontDatabase& fonts, const FontRequest& request) {
  for (const std::string& family : request.families)
    if (const orv_mermaid::FontFace* face = fonts.query(family, request.weight, request.italic)) return face;
  return nullptr;
}

// Gives null only when the database holds no face at all. With this choice parse_svg therefore
// refuses a diagram mostly for letters that no face has, not for an unknown family name.
const orv_mermaid::FontFace* pick_fallback_face(const orv_mermaid::FontDatabase& fonts, const FontRequest& request) {
  if (const orv_mermaid::FontFace* face = default_font_choice(fonts, request)) return face;
  // The database keeps no widths, so every face counts as of normal width.
  if (const orv_mermaid::FontFace* face = fonts.query("sans-serif", 400, false)) return face;
  return fonts.faces().empty() ? nullptr : &fonts.faces().front();
}

SvgOptions svg_options() { return SvgOptions{&diagram_fonts(), pick_fallback_face}; }

SvgResult Drawer::parse_svg(std::string_view svg) { return parse_svg(svg, svg_options()); }

// Checks the fonts before drawing, because a letter without a glyph would otherwise end up as an
// empty box in the outlines. read_svg comes first, since it refuses a document type before libxml2
// is given the same text.
SvgResult Drawer::parse_svg(std::string_view svg, const SvgOptions& options) {
  auto read = read_svg(svg);
  if (auto* f = std::get_if<Failure>(&read)) return *f;
  ReadSvg& tree = std::get<ReadSvg>(read);

  // The plain XML reading: no network, no entity expansion (the document type was refused above).
  auto xml = xml_library();
  if (!xml) return Failure{xml.error().text()};
  const Xml& x = **xml;
  xmlDocPtr doc = x.read_memory(svg.data(), int(svg.size()), "diagram.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (!doc) return Failure{"the SVG is no well-formed XML"};
  TextCount count;
  {
    // The scope ends with the count, so the FreeType faces, one for each database face that
    // opened, are closed before the drawing starts.
    Coverage coverage(options.fonts);
    count_texts(x, x.root_element(doc), FontRequest{}, options, coverage, count);
  }
  x.free_doc(doc);
  // Both conditions are needed: with 3 of 3 texts set, a single letter that no face has still
  // refuses the whole SVG.
  if (count.set < count.elements || count.missing > 0) {
    orv::log_error(kTarget, "svg: {} of {} texts set, {} letters without a font", count.set, count.elements,
                   count.missing);
    return Failure{"no installed font has every letter here"};
  }

  std::string out;
  use_own_font_map();
  const Rsvg& r = *tree.handle.get_deleter().r;
  cairo_surface_t* surface = r.svg_surface_create_for_stream(append_bytes, &out, tree.width, tree.height);
  // cairo writes points unless told otherwise, which would show the drawing a third larger.
  r.svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = r.create(surface);
  RsvgRectangle viewport{0, 0, tree.width, tree.height};
  GError* error = nullptr;
  gboolean drawn = r.render_document(tree.handle.get(), cr, &viewport, &error);
  // The order matters. The context goes first, then finishing the surface writes the rest of the
  // SVG into out, and only after that does the status tell whether all of it was written.
  // Everything is released before the two checks, so the failure returns leak nothing; glib_text
  // frees the error.
  r.destroy(cr);
  r.surface_finish(surface);
  cairo_status_t status = r.surface_status(surface);
  r.surface_destroy(surface);
  if (!drawn) return Failure{glib_text(r, error, "the SVG could not be drawn")};
  if (status != CAIRO_STATUS_SUCCESS) return Failure{r.status_to_string(status)};
  return SvgText{std::move(out)};
}

SvgResult Drawer::export_svg(std::string_view source) {
  // The scale of 100 has no effect here: render_svg does not read it, and parse_svg draws at the
  // size the SVG itself gives.
  DiagramKey key{std::make_shared<const std::string>(source), "#ffffff", "#000000", 100, false};
  SvgResult svg = render_svg(key);
  if (auto* f = std::get_if<Failure>(&svg)) return *f;
  return parse_svg(std::get<SvgText>(svg).svg);
}

std::variant<DrawnDiagram, Failure> Drawer::load(const DiagramKey& key) {
  SvgResult svg = render_svg(key);
  if (auto* f = std::get_if<Failure>(&svg)) return *f;
  const std::string& text = std::get<SvgText>(svg).svg;
  DrawnDiagram drawn;
  {
    // This reading serves for the size alone, and its handle is released at the end of the block.
    // It also loads librsvg on the way, which use_own_font_map below depends on.
    auto read = read_svg(text);
    if (auto* f = std::get_if<Failure>(&read)) return *f;
    drawn.width = float(std::get<ReadSvg>(read).width);
    drawn.height = float(std::get<ReadSvg>(read).height);
  }
  // Twice the window's scale, so the drawing stays sharp.
  use_own_font_map();
  // A key scale of 150 gives 2 * 150 / 100 = 3 bitmap pixels per unit. The width and height above
  // stay unscaled, so the element keeps its size on the page whatever the scale.
  orv::Result<orv_gui::RgbaImage> bitmap = orv_gui::rasterize_svg(text, 2.0f * float(key.scale) / 100.0f);
  if (!bitmap) return Failure{bitmap.error().text()};
  drawn.bitmap = std::make_shared<const orv_gui::RgbaImage>(std::move(*bitmap));
  return drawn;
}

std::function<orv::Result<DrawnDiagram>()> Drawer::job(orv_gui::App&, const DiagramKey& key) {
  // The key is captured by value because the job runs later on another thread, when the caller's
  // reference may be gone. The copy shares ownership of the source text.
  return [key]() -> orv::Result<DrawnDiagram> {
    auto drawn = load(key);
    if (auto* f = std::get_if<Failure>(&drawn)) return orv::fail(orv::ErrorKind::Other, "{}", f->text);
    return std::get<DrawnDiagram>(std::move(drawn));
  };
}

}  // namespace orv_tavu_component::documents::diagram
