/*
 * Turns a picture's address into a drawn image or a row that says why there is none. read_address
 * sorts the address into a file, unpacked bytes or a reason not to draw; Picture::compose then
 * takes a hold on the image in the asset cache and draws by its state. The address is read again
 * on each compose, while the hold lives in element state under a key made from the source, so an
 * unchanged picture keeps its hold. redraw_on_load has the open windows refreshed through the
 * cache's callback, so that a finished load replaces the placeholder.
 */
#include <orv_tavu_component/documents/picture/picture.hpp>

#include <orv_tavu_component/i18n/tr.hpp>
#include <orv_tavu_component/primitives/held.hpp>
#include <orv_tavu_component/primitives/icon.hpp>
#include <orv_tavu_component/theme/style_states.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/assets/asset_cache.hpp>
#include <orv_gui/elements/elements.hpp>
#include <orv_gui/elements/image_element.hpp>
#include <orv_gui/scene/image.hpp>
#include <orv_gui/scene/image_cache.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/base64_decode.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <functional>

namespace orv_tavu_component::documents::picture {
namespace {

// Changes ASCII letters alone and keeps the length, so an offset found in the lowered copy also
// fits the original; read_address relies on this.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Without "?" or "#" the search gives npos and substr returns the whole address; "a.png?x#y" gives
// "a.png".
std::string_view before_query(std::string_view s) { return s.substr(0, s.find_first_of("?#")); }

// Gives -1 for anything but a hexadecimal digit, which decode_path takes as a sign to keep the "%"
// as it is.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

orv_gui::ImageFormat format_of(ImageType t) {
  switch (t) {
    case ImageType::Png: return orv_gui::ImageFormat::Png;
    case ImageType::Jpeg: return orv_gui::ImageFormat::Jpeg;
    case ImageType::Webp: return orv_gui::ImageFormat::Webp;
    case ImageType::Gif: return orv_gui::ImageFormat::Gif;
    case ImageType::Svg: return orv_gui::ImageFormat::Svg;
    case ImageType::Bmp: return orv_gui::ImageFormat::Bmp;
    case ImageType::Tiff: return orv_gui::ImageFormat::Tiff;
    case ImageType::Ico: return orv_gui::ImageFormat::Ico;
    case ImageType::Pnm: return orv_gui::ImageFormat::Pnm;
  }
  // Reached just for a value outside the enum, since the switch handles each named type.
  return orv_gui::ImageFormat::Png;
}

PictureSource read_data(std::string_view rest) {
  // For "image/png;base64,AAAA" the head is "image/png;base64", the media type "image/png" and the
  // payload "AAAA".
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return source::Refused{"the data address has no comma"};
  std::string_view head = rest.substr(0, comma);
  constexpr std::string_view marker = ";base64";
  if (!head.ends_with(marker)) return source::Refused{"only base64 data addresses draw"};
  // The ends_with test above keeps this subtraction from wrapping. Parameters before the marker
  // stay in media, so "image/png;a=b;base64" is refused as no image type.
  std::string_view media = head.substr(0, head.size() - marker.size());
  std::optional<ImageType> type = image_type(media);
  if (!type) return source::Refused{fmt::format("{} is no image type", media)};
  auto bytes = orv::base64_decode(trim(rest.substr(comma + 1)));
  if (!bytes) return source::Refused{bytes.error().text()};
  return source::Data{*type, std::make_shared<const std::string>(std::move(*bytes))};
}

PictureSource read_file_address(std::string_view rest) {
  // Cut before decoding, so that an escaped "%3F" can still stand for a question mark in a file
  // name.
  rest = before_query(rest);
  if (rest.starts_with("//")) {
    std::string_view after = rest.substr(2);
    const size_t slash = after.find('/');
    // "//localhost/a.png" and "///a.png" both lead to "/a.png": the host may be localhost in
    // either letter case, or empty. Any other host is refused.
    std::string_view host = after.substr(0, slash);
    if (!host.empty() && ascii_lower(host) != "localhost") return source::Refused{fmt::format("files on {} are not read", host)};
    rest = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
  }
  auto path = decode_path(rest);
  if (!path) return source::Refused{path.error()};
  return source::File{*path};
}

// What one element keeps while it shows a picture: its place in the held registry, the cache
// entry, and whether its failure was logged already.
struct Shown {
  primitives::held::Held held;
  // One of the two holds is filled, by the kind of source; the other stays as constructed.
  orv_gui::AssetHold<orv_gui::FileImageLoader> file;
  orv_gui::AssetHold<Unpacker> data;
  // Starts as false again when the slot is refilled for another key, so a new source can be logged
  // in its turn.
  bool reported = false;
};

void redraw_on_load(orv_gui::App& app) {
  const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
  // Runs on each compose that gets as far as loading, but the callback is set once; one that is
  // already there is kept.
  if (cache.has_on_loaded()) return;
  cache.set_on_loaded([](orv_gui::App& a) {
    // The callback is told the app and not which picture has loaded, so each open window is
    // refreshed.
    for (orv_gui::Window* w : orv_gui::open_windows(a)) w->refresh();
  });
}

}  // namespace

std::optional<ImageType> image_type(std::string_view media_type) {
  const std::string m = ascii_lower(media_type);
  if (m == "image/png") return ImageType::Png;
  if (m == "image/jpeg" || m == "image/jpg") return ImageType::Jpeg;
  if (m == "image/webp") return ImageType::Webp;
  if (m == "image/gif") return ImageType::Gif;
  if (m == "image/svg+xml") return ImageType::Svg;
  if (m == "image/bmp") return ImageType::Bmp;
  if (m == "image/tiff" || m == "image/tif") return ImageType::Tiff;
  if (m == "image/ico") return ImageType::Ico;
  if (m == "image/x-portable-anymap") return ImageType::Pnm;
  return std::nullopt;
}

tl::expected<std::string, std::string> decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // Needs two characters after the "%". A cut or malformed escape is kept as text: "100%.png"
    // stays as it is, while "a%20b.png" becomes "a b.png".
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(path[i]);
  }
  // Checked after decoding, because escapes can spell any byte: "%FF" alone is refused here.
  if (!orv::is_valid_utf8(out)) return tl::unexpected(std::string("the path is not UTF-8"));
  return out;
}

bool is_scheme(std::string_view text) {
  // A single letter before a colon, as in "C:/a.png", is therefore no scheme, and read_address
  // goes on to treat the address as a path.
  if (text.size() < 2) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                    c == '.';
    if (!ok) return false;
  }
  return true;
}

PictureSource read_address(std::string_view address, const std::optional<std::filesystem::path>& folder) {
  const std::string_view t = trim(address);
  const std::string l = ascii_lower(t);
  // The known schemes must be tested before the general scheme check below, which would refuse
  // them. Tests use the lowered copy, while the cuts use t, so paths and base64 keep their letter
  // case.
  if (l.starts_with("http://") || l.starts_with("https://") || t.starts_with("//")) return source::Web{};
  if (l.starts_with("data:")) return read_data(t.substr(5));
  if (l.starts_with("file:")) return read_file_address(t.substr(5));
  // Looks at what stands before the first colon: "mailto:x" is refused, but "img/a:1.png" goes on
  // as a path, since "/" cannot be part of a scheme.
  if (const size_t colon = t.find(':'); colon != std::string_view::npos && is_scheme(t.substr(0, colon)))
    return source::Refused{fmt::format("{} is no picture address", t)};
  auto path = decode_path(before_query(t));
  if (!path) return source::Refused{path.error()};
  // An absolute path needs no folder. With the folder "/docs", "img/a%20b.png" becomes
  // "/docs/img/a b.png".
  if (path->starts_with('/')) return source::File{*path};
  if (!folder) return source::NoFolder{};
  return source::File{(*folder / *path).string()};
}

orv::Result<orv_gui::RgbaImage> Unpacker::load(ImageType type, const std::shared_ptr<const std::string>& bytes) {
  // The view borrows the bytes; the copy of the key inside the job keeps them alive while it
  // decodes.
  std::span<const uint8_t> view(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  // The scale of 2 must match the 2.0f by which compose divides an SVG's width, or data pictures
  // would draw at the wrong size.
  return orv_gui::decode_image(view, format_of(type), orv_gui::DecodeOptions{.svg_scale = 2});
}

orv_gui::AnyElement picture_placeholder(const orv_gui::App& cx, std::string alt, std::string message, theme::Hsla color) {
  const theme::Theme& t = theme::Theme::global(cx);
  const theme::Palette& p = t.colors.palette;
  return orv_gui::div()
      .with_style([&](orv_gui::StyleRefinement& s) {
        s.flex_direction = orv_gui::FlexDirection::Row;
        s.align_items = orv_gui::AlignItems::Center;
        s.padding = {orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f), orv_gui::rem(0.75f)};
        s.column_gap = orv_gui::rem(0.5f);
        s.corner_radii = {orv_gui::rem(0.375f * t.radius_scale), orv_gui::rem(0.375f * t.radius_scale),
                          orv_gui::rem(0.375f * t.radius_scale), orv_gui::rem(0.375f * t.radius_scale)};
        s.border_widths = theme::borders(1);
        s.border_color = theme::to_gui(p.border);
        s.text.color = theme::to_gui(p.fg_muted);
      })
      .child(primitives::icon::Icon(primitives::icon::IconName::Image).color(p.fg_subtle))
      .child(orv_gui::div()
                 .with_style([](orv_gui::StyleRefinement& s) {
                   s.flex_grow = 1;
                   s.flex_shrink = 1;
                   // Lets a long alt text shrink below its own width, so that it does not push the
                   // message out of the row.
                   s.min_width = orv_gui::px(0);
                 })
                 .child(orv_gui::text(std::move(alt))))
      .child(orv_gui::text(std::move(message)).with_text_style([&](orv_gui::TextStyleRefinement& r) { r.color = theme::to_gui(color); }));
}

orv_gui::AnyElement Picture::compose(orv_gui::ElementContext& cx) {
  orv_gui::App& app = cx.app();
  const theme::Palette& p = theme::Theme::global(app).colors.palette;
  std::optional<std::filesystem::path> folder;
  // A null folder_ becomes no folder, and a relative address then ends in the NoFolder
  // placeholder.
  if (folder_) folder = *folder_;
  PictureSource src = read_address(address_, folder);
  if (std::holds_alternative<source::Web>(src))
    return picture_placeholder(app, alt_, *i18n::tr(app, "markdown.picture.web"), p.fg_subtle);
  if (std::holds_alternative<source::NoFolder>(src))
    return picture_placeholder(app, alt_, *i18n::tr(app, "markdown.picture.folder"), p.fg_subtle);
  if (auto* refused = std::get_if<source::Refused>(&src)) return picture_placeholder(app, alt_, refused->message, p.danger);

  bool svg = false;
  // state, svg and report are set inside with_id and read after it. state points into the asset
  // held by the slot, so the slot must not be refilled before the drawing below is done.
  const orv_gui::AssetState<orv_gui::RgbaImage>* state = nullptr;
  bool report = false;
  redraw_on_load(app);
  cx.with_id(id_, [&] {
    const orv_gui::AssetCache& cache = orv_gui::asset_cache(app);
    auto& slot = cx.element_state<std::optional<Shown>>("picture", orv_gui::StateLifetime::Frame,
                                                        [] { return std::optional<Shown>(); });
    std::string key;
    if (auto* file = std::get_if<source::File>(&src)) {
      const std::string ext = ascii_lower(std::filesystem::path(file->path).extension().string());
      svg = ext == ".svg";
      key = fmt::format("picture:file:{}", file->path);
      // A new key drops the old hold before the next is taken, so one element never holds two
      // pictures.
      if (!slot || slot->held.key() != key) {
        slot.reset();
        slot.emplace(Shown{primitives::held::Held::hold(app, key),
                           cache.hold<orv_gui::FileImageLoader>(app, orv_gui::ImageKey{file->path, svg ? 2.0f : 1.0f}), {}});
      }
      state = &slot->file.state();
    } else {
      // Web, NoFolder and Refused have returned above, so what is not a File is Data here and get
      // cannot throw.
      auto& data = std::get<source::Data>(src);
      svg = data.type == ImageType::Svg;
      // Uses a hash of the bytes, which keeps the key short however large the picture is.
      key = fmt::format("picture:data:{}:{:x}", static_cast<int>(data.type), std::hash<std::string>{}(*data.bytes));
      if (!slot || slot->held.key() != key) {
        slot.reset();
        slot.emplace(Shown{primitives::held::Held::hold(app, key), {}, cache.hold<Unpacker>(app, Unpacker::Key{data.type, data.bytes})});
      }
      state = &slot->data.state();
    }
    // The registry is asked by key, so the value is handed over once and not again on each
    // compose.
    if (state->loaded() && !primitives::held::Held::has_loaded(app, slot->held.key())) slot->held.set_loaded(state->value, true);
    // The flag lives in the element state and report lasts for this call, so a failed picture is
    // logged once and not on each redraw.
    if (state->failed() && !slot->reported) {
      slot->reported = true;
      report = true;
    }
  });

  if (state->loaded()) {
    const orv_gui::RgbaImage& image = *state->value;
    // An SVG is rasterised at twice its size, so 400 pixels across are drawn 200 wide. The div
    // takes this width but at most that of its parent, and the image inside fills the div.
    const float w = static_cast<float>(image.width) / (svg ? 2.0f : 1.0f);
    return orv_gui::div()
        .with_style([&](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::px(w);
          s.max_width = orv_gui::percent(100);
        })
        .child(orv_gui::Img::from_image(state->value, svg ? 2.0f : 1.0f).with_style([](orv_gui::StyleRefinement& s) {
          s.width = orv_gui::percent(100);
        }));
  }
  if (state->failed()) {
    if (report) orv::log_warn(log_target, "markdown: a picture did not load");
    return picture_placeholder(app, alt_, state->error, p.danger);
  }
  // Neither loaded nor failed: the address stands in as the message while the picture loads.
  return picture_placeholder(app, alt_, address_, p.fg_subtle);
}

}  // namespace orv_tavu_component::documents::picture
