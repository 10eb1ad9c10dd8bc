// `FindWidget`: the find-and-replace bar. Stateless: its host builds it on every render from its
// own query and replace fields, options and match counts, and hears the user through callbacks
// (options toggled, previous or next, replace one or all, replace row shown or hidden, closed).
// The search itself is the host's.
#pragma once

#include <orv_tavu_component/editor/display_rows.hpp>

#include <orv_gui/elements/element.hpp>
#include <orv_gui/elements/element_id.hpp>
#include <orv_gui/runtime/entity.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace orv_gui {
class Window;
class App;
}  // namespace orv_gui

namespace orv_tavu_component::forms::text {
class TextInput;
}

namespace orv_tavu_component::editor::find {

struct FindOptions {
  bool match_case = false;
  bool word = false;
  bool regex = false;
  friend bool operator==(const FindOptions&, const FindOptions&) = default;
};

// "FindOptions { case: true, word: false, regex: false }", as the log writes it.
std::string debug_text(const FindOptions& o);

// The current match (0-based) when there is one, and the number of matches.
struct FindCounts {
  std::optional<std::uint64_t> current;
  std::uint64_t total = 0;
};
// Counts, or a message the host shows instead.
using FindStatus = std::variant<FindCounts, SharedText>;

using OptionsFn = std::function<void(FindOptions, orv_gui::Window&, orv_gui::App&)>;
using FlagFn = std::function<void(bool, orv_gui::Window&, orv_gui::App&)>;
using CloseFn = std::function<void(orv_gui::Window&, orv_gui::App&)>;

class FindWidget {
 public:
  // A current index not below the total is logged and dropped.
  FindWidget(orv_gui::ElementId id, orv_gui::Entity<forms::text::TextInput> query, std::optional<std::uint64_t> current,
             std::uint64_t total);

  FindWidget&& replace_input(orv_gui::Entity<forms::text::TextInput> field) && {
    replace_ = std::move(field);
    return std::move(*this);
  }
  FindWidget&& options(FindOptions o) && {
    options_ = o;
    return std::move(*this);
  }
  FindWidget&& message(SharedText text) && {
    status_ = std::move(text);
    return std::move(*this);
  }
  FindWidget&& on_options(OptionsFn f) && {
    on_options_ = std::make_shared<OptionsFn>(std::move(f));
    return std::move(*this);
  }
  // With true for the next match, false for the previous one.
  FindWidget&& on_step(FlagFn f) && {
    on_step_ = std::make_shared<FlagFn>(std::move(f));
    return std::move(*this);
  }
  // With true to replace every match, false for the current one.
  FindWidget&& on_replace(FlagFn f) && {
    on_replace_ = std::make_shared<FlagFn>(std::move(f));
    return std::move(*this);
  }
  // With true to show the replace row, false to hide it.
  FindWidget&& on_toggle_replace(FlagFn f) && {
    on_toggle_replace_ = std::make_shared<FlagFn>(std::move(f));
    return std::move(*this);
  }
  FindWidget&& on_close(CloseFn f) && {
    on_close_ = std::make_shared<CloseFn>(std::move(f));
    return std::move(*this);
  }

  const FindStatus& status() const { return status_; }

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::App& cx) &&;

 private:
  FindStatus status_;
  orv_gui::ElementId id_;
  orv_gui::Entity<forms::text::TextInput> query_;
  std::optional<orv_gui::Entity<forms::text::TextInput>> replace_;
  std::shared_ptr<OptionsFn> on_options_;
  std::shared_ptr<FlagFn> on_step_;
  std::shared_ptr<FlagFn> on_replace_;
  std::shared_ptr<FlagFn> on_toggle_replace_;
  std::shared_ptr<CloseFn> on_close_;
  FindOptions options_;
};

}  // namespace orv_tavu_component::editor::find
