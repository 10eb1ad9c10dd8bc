// `Picker`: a drop-down choice. The owner's trigger element opens the options list under
// itself; the keys move a highlight over the enabled options and Enter or Space chooses.
#pragma once

#include <orv_tavu_component/forms/options.hpp>
#include <orv_tavu_component/primitives/composed.hpp>

#include <orv_gui/runtime/entity.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::forms::select {

inline constexpr std::string_view log_target = "orv_tavu_component::forms::select";

using options::Option;
using options::Options;

struct PickerState {
  bool open = false;
  std::size_t highlighted = 0;
  orv_gui::Bounds trigger;  // recorded after layout, for anchoring the list
};

// The option of `selected`, else the first enabled one, else the last index (0 for no options).
std::size_t initial_highlight(const std::vector<Option>& options, const std::optional<std::string>& selected);

// What a key did to the picker's state: nothing (the key passes on), a change it consumed, or a
// request to choose the highlighted option.
enum class KeyOutcome { Pass, Handled, Choose };
KeyOutcome picker_key(PickerState& state, const std::vector<Option>& options, std::size_t initial, std::string_view key);

using PickFn = std::function<void(const Option&, orv_gui::Window&, orv_gui::App&)>;

class Picker : public primitives::Composed {
 public:
  Picker(orv_gui::ElementId id, Options options, orv_gui::AnyElement trigger)
      : id_(std::move(id)), options_(std::move(options)), trigger_(std::move(trigger)) {}

  Picker&& selected(std::optional<std::string> value) && {
    selected_ = std::move(value);
    return std::move(*this);
  }
  // Whether the owner's focus is inside the picker; an open list closes once it is not.
  Picker&& focused(bool on) && {
    focused_ = on;
    return std::move(*this);
  }
  Picker&& on_change(PickFn f) && {
    on_change_ = std::make_shared<PickFn>(std::move(f));
    return std::move(*this);
  }

  // Chooses option `index`: nothing outside the list or for a disabled option; else the list
  // closes and the owner is told.
  static void choose(const orv_gui::Entity<PickerState>& state, const Options& options, std::size_t index,
                     const std::shared_ptr<PickFn>& on_change, orv_gui::Window& window, orv_gui::App& app);

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  Options options_;
  orv_gui::AnyElement trigger_;
  std::optional<std::string> selected_;
  bool focused_ = false;
  std::shared_ptr<PickFn> on_change_;
};

}  // namespace orv_tavu_component::forms::select
