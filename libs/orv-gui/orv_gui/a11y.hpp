// What an element tells assistive technology: a role, a name, a description, a value and states.
// The platform exposes these over the element tree; the inspection dump shows them too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv_gui {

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

  // A masked field's value never leaves the element.
  std::optional<std::string> exposed_value() const { return masked ? std::nullopt : value; }
  bool is_live_region() const { return role == A11yRole::Alert || role == A11yRole::Status; }
};

}  // namespace orv_gui
