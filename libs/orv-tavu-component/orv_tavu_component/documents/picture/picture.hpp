// `Picture`: a picture of a document drawn from a local file or a data address, loaded in the
// background and held while it is shown, or a placeholder row that says why it is not shown. An
// address on the web is never fetched.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>
#include <orv_tavu_component/theme/color.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/scene/scene.hpp>

#include <orv/result.hpp>

#include <compare>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orv_gui {
class App;
}  // namespace orv_gui

namespace orv_tavu_component::documents::picture {

inline constexpr std::string_view log_target = "orv_tavu_component::documents::picture";

// The image types a data address may carry.
enum class ImageType : uint8_t { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff, Ico, Pnm };

// The type of a media type, matched without regard to letter case.
std::optional<ImageType> image_type(std::string_view media_type);

// Where a picture comes from, read from its address.
namespace source {
struct File {
  std::string path;
  bool operator==(const File&) const = default;
};
struct Data {
  ImageType type = ImageType::Png;
  std::shared_ptr<const std::string> bytes;
  bool operator==(const Data& o) const { return type == o.type && *bytes == *o.bytes; }
};
struct Web {
  bool operator==(const Web&) const = default;
};
struct NoFolder {
  bool operator==(const NoFolder&) const = default;
};
struct Refused {
  std::string message;
  bool operator==(const Refused&) const = default;
};
}  // namespace source
using PictureSource = std::variant<source::File, source::Data, source::Web, source::NoFolder, source::Refused>;

PictureSource read_address(std::string_view address, const std::optional<std::filesystem::path>& folder);

// "%" and two hexadecimal digits become the byte they spell; the result must be UTF-8, else the
// error is "the path is not UTF-8".
tl::expected<std::string, std::string> decode_path(std::string_view path);

// Two or more characters, each an ASCII letter or digit, "+", "-" or ".".
bool is_scheme(std::string_view text);

// The row shown instead of a picture: the image icon, the alt text and the message in `color`.
orv_gui::AnyElement picture_placeholder(const orv_gui::App& cx, std::string alt, std::string message, theme::Hsla color);

// The asset loader of pictures inside data addresses; SVG is rasterised at twice its own size.
struct Unpacker {
  struct Key {
    ImageType type = ImageType::Png;
    std::shared_ptr<const std::string> bytes;
    friend bool operator<(const Key& a, const Key& b) {
      if (a.type != b.type) return a.type < b.type;
      return *a.bytes < *b.bytes;
    }
  };
  using Value = orv_gui::RgbaImage;
  static orv::Result<orv_gui::RgbaImage> load(ImageType type, const std::shared_ptr<const std::string>& bytes);
  static auto job(orv_gui::App&, const Key& key) {
    return [key]() { return load(key.type, key.bytes); };
  }
};

class Picture : public primitives::Composed {
 public:
  Picture(orv_gui::ElementId id, std::string alt, std::string address,
          std::shared_ptr<const std::filesystem::path> folder)
      : id_(std::move(id)), alt_(std::move(alt)), address_(std::move(address)), folder_(std::move(folder)) {}

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  std::string alt_;
  std::string address_;
  std::shared_ptr<const std::filesystem::path> folder_;
};

}  // namespace orv_tavu_component::documents::picture
