#include <orv_gui/elements/element_state.hpp>

#include <vector>

namespace orv_gui {

void ElementStateStore::end_frame() {
  // Values are dropped after the sweep: a value's destructor may release an entity, whose release
  // must not meet a half-swept map.
  std::vector<std::shared_ptr<void>> dropped;
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->second.lifetime == StateLifetime::Frame && !paths_.drawn_this_frame(it->first.path)) {
      dropped.push_back(std::move(it->second.value));
      paths_.unpin(it->first.path);
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace orv_gui
