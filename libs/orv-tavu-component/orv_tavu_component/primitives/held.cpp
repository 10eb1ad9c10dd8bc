#include <orv_tavu_component/primitives/held.hpp>

#include <orv_gui/scene/scene.hpp>
#include <orv_gui/window/window.hpp>

#include <orv/stop.hpp>

#include <functional>
#include <unordered_map>

namespace orv_tavu_component::primitives::held {

struct Registry {
  struct Entry {
    std::uint64_t count = 0;
    std::shared_ptr<const void> loaded;
    bool image = false;
  };
  std::unordered_map<std::string, Entry> entries;
  // Runs a step after the current update of the application.
  std::function<void(std::function<void(orv_gui::App&)>)> defer;
};

namespace {

// The registry lives as the application's global, reached through a pointer so that holders made
// and dropped while a frame draws are no change of the global.
struct RegistryGlobal {
  std::shared_ptr<Registry> registry;
};

std::shared_ptr<Registry> registry(orv_gui::App& cx) {
  if (!cx.has_global<RegistryGlobal>()) {
    auto r = std::make_shared<Registry>();
    orv_gui::App* app = &cx;
    r->defer = [app](std::function<void(orv_gui::App&)> step) { app->defer([step = std::move(step)](orv_gui::App& a) { step(a); }); };
    cx.set_global(RegistryGlobal{std::move(r)});
  }
  return cx.global<RegistryGlobal>().registry;
}

}  // namespace

Held Held::hold(orv_gui::App& cx, std::string key) {
  Held h;
  h.registry_ = registry(cx);
  ++h.registry_->entries[key].count;
  h.key_ = std::move(key);
  h.released_ = false;
  return h;
}

Held::Held(Held&& other) noexcept
    : registry_(std::move(other.registry_)), key_(std::move(other.key_)), released_(other.released_) {
  other.released_ = true;
}

Held& Held::operator=(Held&& other) noexcept {
  if (this != &other) {
    release();
    registry_ = std::move(other.registry_);
    key_ = std::move(other.key_);
    released_ = other.released_;
    other.released_ = true;
  }
  return *this;
}

void Held::release() {
  if (released_) return;
  released_ = true;
  auto it = registry_->entries.find(key_);
  if (it == registry_->entries.end()) orv::stop("a held asset is counted");
  if (--it->second.count > 0) return;
  Registry::Entry gone = std::move(it->second);
  registry_->entries.erase(it);
  // The frame being drawn may still paint the image: it goes once this update is over.
  if (gone.image && gone.loaded && registry_->defer)
    registry_->defer([image = std::move(gone.loaded)](orv_gui::App& a) mutable {
      // No window keeps its uploaded form either; a window closed meanwhile has nothing to drop.
      for (orv_gui::Window* w : orv_gui::open_windows(a)) (void)w->drop_image(static_cast<const orv_gui::RgbaImage*>(image.get()));
      image.reset();
    });
}

void Held::set_loaded(std::shared_ptr<const void> asset, bool image) {
  if (released_) orv::stop("a loaded asset is held");
  auto it = registry_->entries.find(key_);
  if (it == registry_->entries.end()) orv::stop("a loaded asset is held");
  it->second.loaded = std::move(asset);
  it->second.image = image;
}

std::uint64_t Held::count(orv_gui::App& cx, const std::string& key) {
  auto r = registry(cx);
  auto it = r->entries.find(key);
  return it == r->entries.end() ? 0 : it->second.count;
}

bool Held::has_loaded(orv_gui::App& cx, const std::string& key) {
  auto r = registry(cx);
  auto it = r->entries.find(key);
  return it != r->entries.end() && it->second.loaded != nullptr;
}

}  // namespace orv_tavu_component::primitives::held
