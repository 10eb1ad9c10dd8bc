// The tab strip's side of the office: every tab element's id is its tab id in decimal, and the
// strip's callbacks read the id back from the element.
#pragma once

#include <orv_office/office.hpp>

#include <orv_gui/runtime/app.hpp>

#include <string>
#include <string_view>

namespace orv_office {

// The strip element's id.
inline constexpr std::string_view kTabStripId = "office-tabs";

// "0", "1", ...: the tab element's id.
std::string tab_element_id(TabId id);

// An optional leading "+" and decimal digits only; anything else stops the program with "tab ids
// are numbers", since the strip writes every id itself.
TabId parse_tab_id(std::string_view element_id);

// The strip's select callback, inside an update of the `Desk`: the tab becomes current and the
// desk redraws.
template <HasOffice D>
void select_tab(D& desk, std::string_view element_id, orv_gui::Context<D>& cx) {
  Office& office = desk.office;
  office.focus_tab(parse_tab_id(element_id));
  cx.notify();
}

}  // namespace orv_office
