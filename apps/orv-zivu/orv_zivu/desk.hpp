// The editor window's content, one per window. It builds the window's root view and takes the
// files the application is asked to open. Until the editor's views exist it shows a plain page
// naming the document it was asked for.
#pragma once

#include <orv_platform/storage.hpp>

#include <orv_gui/elements.hpp>
#include <orv_gui/runtime.hpp>
#include <orv_gui/window.hpp>

#include <orv/result.hpp>

#include <string>
#include <vector>

namespace orv_zivu {

struct Desk {
  orv_platform::AppId app = orv_platform::AppId::OrvZivu;
  // Every path the desk was asked to open, in order.
  std::vector<std::string> asked;

  // Runs inside the main window's builder: the desk entity, the launch files, then the handler
  // of every later open request.
  static orv::Result<orv_gui::AnyView> build(orv_platform::AppId app, orv_gui::Window& window, orv_gui::App& cx);

  // The one way a path reaches the desk: launch files, desktop requests and hand-overs alike.
  void open_path(const std::string& path, orv_gui::Context<Desk>& cx);

  orv_gui::AnyElement render(orv_gui::Window& window, orv_gui::Context<Desk>& cx);
};

}  // namespace orv_zivu
