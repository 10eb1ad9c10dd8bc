// The unit actions of the file commands, the application menu and the application switch.
#pragma once

#include <orv_gui/input/action.hpp>

namespace orv_ui::commands {

namespace office {
ORV_GUI_ACTION(New, "office::New");
ORV_GUI_ACTION(Open, "office::Open");
ORV_GUI_ACTION(Save, "office::Save");
ORV_GUI_ACTION(SaveAs, "office::SaveAs");
ORV_GUI_ACTION(Rename, "office::Rename");
ORV_GUI_ACTION(Export, "office::Export");
ORV_GUI_ACTION(Print, "office::Print");
ORV_GUI_ACTION(CloseTab, "office::CloseTab");
ORV_GUI_ACTION(ToggleCommandPalette, "office::ToggleCommandPalette");
ORV_GUI_ACTION(OpenSettings, "office::OpenSettings");
ORV_GUI_ACTION(CheckForUpdates, "office::CheckForUpdates");
ORV_GUI_ACTION(Quit, "office::Quit");
}  // namespace office

namespace apps {
ORV_GUI_ACTION(OpenOrvDoc, "apps::OpenOrvDoc");
ORV_GUI_ACTION(OpenOrvTable, "apps::OpenOrvTable");
ORV_GUI_ACTION(OpenOrvShow, "apps::OpenOrvShow");
ORV_GUI_ACTION(OpenOrvPdf, "apps::OpenOrvPdf");
ORV_GUI_ACTION(OpenOrvMail, "apps::OpenOrvMail");
ORV_GUI_ACTION(OpenOrvTree, "apps::OpenOrvTree");
ORV_GUI_ACTION(OpenOrvZivu, "apps::OpenOrvZivu");
ORV_GUI_ACTION(OpenOrvAgent, "apps::OpenOrvAgent");
}  // namespace apps

// Registers every action above by its full name; a second call changes nothing.
void register_office_actions();

}  // namespace orv_ui::commands
