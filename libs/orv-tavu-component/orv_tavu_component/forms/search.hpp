// `SearchInput`: a clearable field with a search icon whose recent queries drop down under it
// while it is focused and empty.
#pragma once

#include <orv_tavu_component/forms/input.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::forms::search {

inline constexpr std::string_view log_target = "orv_tavu_component::forms::search";

using RecentFn = std::function<void(const std::string&, orv_gui::Window&, orv_gui::App&)>;

// The setters are && and hand the object back as an rvalue, so they chain on a temporary, as in
// `SearchInput(field).recent(q).size(s)`; a named object has to go through std::move first.
class SearchInput : public primitives::Composed {
 public:
  explicit SearchInput(orv_gui::Entity<text::TextInput> field) : field_(std::move(field)) {}

  SearchInput&& recent(std::vector<std::string> queries) && {
    recent_ = std::move(queries);
    return std::move(*this);
  }
  SearchInput&& on_recent(RecentFn f) && {
    // An empty `f` still makes a non-null pointer, so a caller has to test both the pointer and
    // the function in it. Without this setter the pointer stays null.
    on_recent_ = std::make_shared<RecentFn>(std::move(f));
    return std::move(*this);
  }
  SearchInput&& size(input::ButtonSize s) && {
    size_ = s;
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::Entity<text::TextInput> field_;
  std::vector<std::string> recent_;
  std::shared_ptr<RecentFn> on_recent_;
  input::ButtonSize size_ = input::ButtonSize::Medium;
};

}  // namespace orv_tavu_component::forms::search
