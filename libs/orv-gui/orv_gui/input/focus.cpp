/*
 * Creates focus handles, numbering them from 1 with a shared atomic counter.
 */
#include <orv_gui/input/focus.hpp>

#include <atomic>

namespace orv_gui {

namespace {
std::atomic<uint64_t> next_focus_id{1};
}

FocusHandle::FocusHandle() : s_(std::make_shared<State>(State{next_focus_id.fetch_add(1)})) {}

}  // namespace orv_gui
