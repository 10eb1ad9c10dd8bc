#include <orv_gui/elements/layer.hpp>

#include <algorithm>
#include <cstddef>

namespace orv_gui {

void DeferredQueue::defer(DeferredDraw d) {
  queue_.push_back(std::move(d));
  seqs_.push_back(seq_++);
}

bool DeferredQueue::has_layer(std::string_view layer) const {
  return std::any_of(queue_.begin(), queue_.end(), [&](const DeferredDraw& d) { return d.layer == layer; });
}

std::vector<LayerFact> DeferredQueue::draw_all() {
  std::vector<LayerFact> facts;
  while (!queue_.empty()) {
    // The next draw: the lowest priority, then the earliest registration. Draws may defer more,
    // so the queue is searched again each time (it holds a handful of overlays per frame).
    size_t best = 0;
    for (size_t i = 1; i < queue_.size(); ++i) {
      if (queue_[i].priority < queue_[best].priority ||
          (queue_[i].priority == queue_[best].priority && seqs_[i] < seqs_[best]))
        best = i;
    }
    DeferredDraw d = std::move(queue_[best]);
    queue_.erase(queue_.begin() + std::ptrdiff_t(best));
    seqs_.erase(seqs_.begin() + std::ptrdiff_t(best));
    facts.push_back(LayerFact{d.layer, d.owner, d.priority, uint32_t(facts.size())});
    if (d.draw) d.draw(d);
  }
  return facts;
}

}  // namespace orv_gui
