// `Outline`: a compact, indented list of headings with a marker beside the current one that
// glides to the new current entry when it changes (320 ms); a click reports the entry's id and
// leaves it to the owner to pass the new current id. The outline fills its box and scrolls its
// rows itself, one line each, building only those in view: a document's headings may number
// hundreds of thousands.
#pragma once

#include <orv_tavu_component/primitives/composed.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_tavu_component::lists::outline {

inline constexpr std::string_view outline_log_target = "orv_tavu_component::lists::outline";

struct OutlineEntry {
  std::string id;
  std::string label;
  std::uint32_t level = 1;  // 1 at the top
};

using SelectFn = std::function<void(std::string, orv_gui::Window&, orv_gui::App&)>;

class Outline : public primitives::Composed {
 public:
  explicit Outline(orv_gui::ElementId id) : id_(std::move(id)) {}

  // A level of 0 stops the program.
  Outline&& entry(std::string id, std::string label, std::uint32_t level) &&;
  Outline&& current(std::optional<std::string> id) && {
    current_ = std::move(id);
    return std::move(*this);
  }
  Outline&& on_select(SelectFn f) && {
    on_select_ = std::make_shared<SelectFn>(std::move(f));
    return std::move(*this);
  }

 protected:
  orv_gui::AnyElement compose(orv_gui::ElementContext& cx) override;

 private:
  orv_gui::ElementId id_;
  // Shared with the rows' builder, which runs after compose.
  std::shared_ptr<std::vector<OutlineEntry>> entries_ = std::make_shared<std::vector<OutlineEntry>>();
  std::optional<std::string> current_;
  std::shared_ptr<SelectFn> on_select_;
};

}  // namespace orv_tavu_component::lists::outline
