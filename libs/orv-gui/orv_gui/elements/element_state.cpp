#include <orv_gui/elements/element_state.hpp>

#include <vector>

namespace orv_gui {

void ElementStateStore::end_frame() {
  // Values are dropped after the sweep: a value's destructor may release an entity, whose release
  // must not meet a half-swept map.
  std::vector<std::shared_ptr<void>> dropped;
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->second.lifetime == StateLifetime::Frame && !drawn_.contains(it->first.path)) {
      dropped.push_back(std::move(it->second.value));
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
  drawn_.clear();
}

}  // namespace orv_gui
