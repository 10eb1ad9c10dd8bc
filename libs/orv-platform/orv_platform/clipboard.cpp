/*
 * Carries each clipboard operation from the calling thread to the provider's thread, where a
 * single connection, opened on first need and kept for later operations, is used under a
 * process-wide lock. Copying and reading HTML both hand a closure to on_clipboard, which brings
 * its result back through a local variable. The provider pointer has a lock of its own and is
 * fetched before the clipboard lock is taken. The PNG conversions keep no state; a copied PNG is
 * decoded within the copy operation.
 */
#include <orv_platform/clipboard.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>
#include <orv/utf8.hpp>

#include <png.h>

#include <mutex>

namespace orv_platform {
namespace {

constexpr const char* kTarget = "orv_platform::clipboard";

struct Slot {
  std::mutex lock;
  bool poisoned = false;  // an operation ended by an exception: the connection may be half-used
  std::unique_ptr<ClipboardConnection> connection;
};

Slot& slot() {
  static Slot s;
  return s;
}

std::mutex& provider_lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<ClipboardProvider>& provider_ref() {
  static std::shared_ptr<ClipboardProvider> p;
  return p;
}
// Returns a copy of the shared pointer, so an operation under way keeps its provider alive even if
// another is installed or the provider is reset meanwhile.
std::shared_ptr<ClipboardProvider> provider() {
  std::lock_guard lock(provider_lock());
  return provider_ref();
}

orv::Error opens(orv::Error cause) { return std::move(cause).context("the system clipboard opens"); }

// Holds the clipboard lock for one operation; an exception that leaves it poisons the lock.
class Held {
 public:
  Held() : guard_(slot().lock) {
    // Only reset_clipboard_for_tests clears the flag again. It is shared between threads, so it is
    // read after guard_ has taken the lock.
    if (slot().poisoned) orv::stop("the clipboard lock");
  }
  ~Held() {
    // Compares with the count at entry, because an operation may begin while another exception is
    // already unwinding. Entering at 1 and leaving at 1 is a normal end; leaving at 2 poisons. The
    // body runs before guard_ is destroyed, so the flag is still written under the lock.
    if (std::uncaught_exceptions() > entered_) slot().poisoned = true;
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  // The slot keeps ownership, so the returned pointer is for use only while this object holds the
  // lock. A failed open leaves the slot empty, and the next operation tries again.
  orv::Result<ClipboardConnection*> open(ClipboardProvider& p) {
    if (!slot().connection) {
      auto opened = p.open();
      if (!opened) return orv::fail(opens(std::move(opened).error()));
      slot().connection = std::move(*opened);
    }
    return slot().connection.get();
  }

 private:
  std::lock_guard<std::mutex> guard_;
  int entered_ = std::uncaught_exceptions();
};

// Runs `op` on the clipboard thread under the lock; the lock is never held while waiting for it.
template <typename T>
orv::Result<T> on_clipboard(std::function<orv::Result<T>(ClipboardConnection&)> op) {
  auto p = provider();
  if (!p) return orv::fail(opens(orv::Error(orv::ErrorKind::Unsupported, "no clipboard is installed")));
  std::optional<orv::Result<T>> result;
  // The closure refers to locals of this call, so it relies on the provider waiting for the work
  // to end before it returns. The result stays empty if the provider reports success without
  // having run the work, which becomes an error below.
  auto ran = p->run_on_clipboard_thread([&] {
    Held held;
    auto connection = held.open(*p);
    if (!connection) result.emplace(orv::fail(std::move(connection).error()));
    else result.emplace(op(**connection));
  });
  if (!ran) return orv::fail(opens(std::move(ran).error()));
  if (!result) return orv::fail(opens(orv::Error(orv::ErrorKind::Other, "the clipboard thread dropped the work")));
  return std::move(*result);
}

const char* kind_name(const ClipboardContent& c) {
  return std::visit(
      [](const auto& v) -> const char* {
        using V = std::decay_t<decltype(v)>;
        // The last branch takes whatever is neither text nor HTML, so a new content type would be
        // logged as "png" until it gets a branch here.
        if constexpr (std::is_same_v<V, ClipboardText>) return "text";
        else if constexpr (std::is_same_v<V, ClipboardHtml>) return "html";
        else return "png";
      },
      c);
}

}  // namespace

void install_clipboard_provider(std::shared_ptr<ClipboardProvider> p) {
  std::lock_guard lock(provider_lock());
  provider_ref() = std::move(p);
}

void reset_clipboard_for_tests() {
  {
    // The inner scope releases the clipboard lock before the provider lock is taken, so the two
    // are not held together.
    std::lock_guard lock(slot().lock);
    slot().connection.reset();
    slot().poisoned = false;
  }
  install_clipboard_provider(nullptr);
}

orv::Result<> clipboard_copy(const ClipboardContent& content) {
  ORV_TRY(on_clipboard<std::monostate>([&](ClipboardConnection& c) -> orv::Result<std::monostate> {
    if (auto* t = std::get_if<ClipboardText>(&content)) {
      ORV_TRY(c.set_text(t->text));
    } else if (auto* h = std::get_if<ClipboardHtml>(&content)) {
      ORV_TRY(c.set_html(h->html, h->plain));
    } else {
      const auto& png = std::get<ClipboardPng>(content);
      // Decoding comes before set_image, so bytes that do not decode leave the clipboard's content
      // as it was.
      auto image = decode_png_rgba(png.bytes);
      if (!image) return orv::fail(std::move(image).error().context("the copied png decodes"));
      ORV_TRY(c.set_image(*image));
    }
    return std::monostate{};
  }));
  orv::log_info(kTarget, "clipboard: wrote {}", kind_name(content));
  return {};
}

orv::Result<std::optional<std::string>> clipboard_read_html() {
  return on_clipboard<std::optional<std::string>>(
      [](ClipboardConnection& c) -> orv::Result<std::optional<std::string>> {
        auto html = c.get_html();
        if (!html) return orv::fail(std::move(html).error().context("the clipboard reads"));
        if (*html && !orv::is_valid_utf8(**html))
          return orv::fail(orv::Error(orv::ErrorKind::InvalidData, "the html is not valid utf-8").context("the clipboard reads"));
        return html;
      });
}

orv::Result<ClipboardImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    std::string why = image.message;
    png_image_free(&image);
    return orv::fail(orv::ErrorKind::InvalidData, "{}", why);
  }
  // The first call has read only the header, which gives the size. Setting the format now makes
  // libpng convert whatever the file holds to four bytes per pixel, so a 3 x 2 picture needs 3 * 2
  // * 4 = 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  ClipboardImage out{image.width, image.height, {}};
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return orv::fail(orv::ErrorKind::InvalidData, "{}", why);
  }
  return out;
}

orv::Result<std::vector<std::uint8_t>> encode_png_rgba(const ClipboardImage& image) {
  // libpng receives only a pointer to the pixels, so a buffer that is too short would be read past
  // its end. A 2 x 2 picture must bring exactly 16 bytes.
  if (image.rgba.size() != std::size_t(image.width) * image.height * 4)
    return orv::fail(orv::ErrorKind::InvalidInput, "{} pixel bytes do not make a {} x {} picture", image.rgba.size(),
                     image.width, image.height);
  png_image info{};
  info.version = PNG_IMAGE_VERSION;
  info.width = image.width;
  info.height = image.height;
  info.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no output buffer this call only works out the size needed; the second call writes the
  // bytes and sets size to what it used.
  if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
    return orv::fail(orv::ErrorKind::InvalidInput, "{}", info.message);
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&info, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return orv::fail(orv::ErrorKind::InvalidInput, "{}", info.message);
  out.resize(size);
  return out;
}

}  // namespace orv_platform
