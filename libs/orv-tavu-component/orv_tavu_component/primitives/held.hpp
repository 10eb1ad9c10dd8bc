// `Held`: the counted registry of the assets elements show. Each element that shows an asset holds
// its key; when the last holder lets go, the entry goes and with it the asset (the framework's
// cache drops what no one holds), a decoded image after the current update rather than in the
// middle of a drawing.
#pragma once

#include <orv_gui/runtime.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace orv_tavu_component::primitives::held {

struct Registry;

class Held {
 public:
  // A new holder of `key`: its count rises by one, the entry made on first use.
  static Held hold(orv_gui::App& cx, std::string key);

  Held() = default;
  Held(Held&& other) noexcept;
  Held& operator=(Held&& other) noexcept;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // Dropping a holder releases it.
  ~Held() { release(); }

  // The holder lets go; a second call does nothing.
  void release();
  // Stores the loaded asset of this holder's key, dropping an earlier one. `image` marks a
  // decoded image, released after the current update when the entry goes.
  void set_loaded(std::shared_ptr<const void> asset, bool image);

  const std::string& key() const { return key_; }
  bool released() const { return released_; }

  // The live holders of `key` (0 when it has no entry).
  static std::uint64_t count(orv_gui::App& cx, const std::string& key);
  // Whether `key`'s entry keeps a loaded asset.
  static bool has_loaded(orv_gui::App& cx, const std::string& key);

 private:
  std::shared_ptr<Registry> registry_;
  std::string key_;
  bool released_ = true;
};

}  // namespace orv_tavu_component::primitives::held
