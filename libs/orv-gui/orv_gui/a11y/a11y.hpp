// What an element tells assistive technology: a role, a name, a description, a value and states.
// The platform exposes these over the element tree; the inspection dump shows them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv_gui {

class InputHandler;

enum class A11yRole : uint8_t {
  None,
  Window,       // the window root, labelled with a text
  Dialog,       // name = title, description = description
  Button,
  Switch,       // with `toggled`
  CheckBox,     // with `checked`
  RadioButton,  // with `checked`
  Menu,
  MenuItem,
  Alert,        // Warning and Danger notices and banners: announced at once
  Status,       // other notices: announced politely where the platform can
  TextField,    // name = label or else placeholder; no value when masked
  StaticText,
  Group,
};

std::string_view a11y_role_name(A11yRole r);

struct A11yInfo {
  A11yRole role = A11yRole::None;
  std::string name;
  std::string description;  // "state.unavailable" translated, for disabled controls
  std::optional<std::string> value;  // left out for masked text fields
  bool disabled = false;
  std::optional<bool> toggled;  // switches
  std::optional<bool> checked;  // check boxes and radio buttons
  bool masked = false;          // text fields holding hidden text
  // Text fields: the caret and the other end of the selection, as byte offsets into `value`
  // (equal when nothing is selected). None where the element shows no caret.
  std::optional<size_t> caret;
  std::optional<size_t> anchor;
  // The field's input handler, asked where characters lie (its UTF-16 offsets are those of
  // `value`); may be empty.
  std::weak_ptr<InputHandler> text_handler;

  // A masked field's value never leaves the element.
  std::optional<std::string> exposed_value() const { return masked ? std::nullopt : value; }
  bool is_live_region() const { return role == A11yRole::Alert || role == A11yRole::Status; }
};

}  // namespace orv_gui
