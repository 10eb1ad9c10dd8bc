// What changed between two frames' scenes: each primitive reduced to a hash of everything its
// painter reads and the rows it may touch, the two lists aligned, and the rows of whatever moved,
// appeared or went. Painting only those rows, every primitive that meets them in order, gives the
// same pixels as painting everything: a row no changed primitive touches is covered by the same
// primitives in the same order in both frames.
//
// Damage is kept as whole rows: a clip in x would start the painter's spans at other pixels,
// and the fixed-point steps of scaled images and gradients along a span would round otherwise.
#pragma once

#include <orv_gui/scene/scene.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orv_gui {

// Rows of the viewport in logical px, [top, bottom), or all of it.
class Damage {
 public:
  static Damage everything() {
    Damage d;
    d.all_ = true;
    return d;
  }
  bool all() const { return all_; }
  bool empty() const { return !all_ && rows_.empty(); }
  // Sorted, disjoint, none empty.
  const std::vector<std::pair<float, float>>& rows() const { return rows_; }
  void add_rows(float top, float bottom);
  void add(const Damage& other);
  void clear() {
    all_ = false;
    rows_.clear();
  }

 private:
  bool all_ = false;
  std::vector<std::pair<float, float>> rows_;
};

// The rows [top, bottom) in logical px that a primitive may change, its antialiasing, glyph
// overhangs and blur included and its clip applied; top >= bottom: it paints nothing.
std::pair<float, float> paint_rows(const PaintItem& item);

// Device rows [first, last) of logical rows at `scale`, a row more each side for the rounding of
// edges and clips.
std::pair<int, int> device_rows(std::pair<float, float> rows, float scale);

struct SceneSignature {
  std::vector<uint64_t> hashes;
  std::vector<std::pair<float, float>> rows;
  // The images hashed by identity, held so that no other image takes their address meanwhile.
  std::vector<std::shared_ptr<const RgbaImage>> images;
};

SceneSignature sign_scene(const Scene& scene);

// The damage between two signed scenes painted at the same size and scale. Lists too different to
// align cheaply damage everything.
Damage scene_damage(const SceneSignature& before, const SceneSignature& after);

}  // namespace orv_gui
