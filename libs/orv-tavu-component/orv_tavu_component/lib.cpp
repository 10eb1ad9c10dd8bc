/*
 * Starts the component library inside an application: asset check, fonts, then theme, actions and
 * key tables. The steps that can fail come first, so an `init` that returns an error has installed
 * no theme, action or key binding. The check asks the application's own source for each path,
 * while the font bytes come straight from the bundle. The split start installs everything but the
 * fonts and leaves `register_embedded_fonts` to its caller.
 */
#include <orv_tavu_component/lib.hpp>

#include <orv_tavu_component/actions.hpp>
#include <orv_tavu_component/assets.hpp>
#include <orv_tavu_component/keys/key_tables.hpp>
#include <orv_tavu_component/theme/theme.hpp>

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/text/text.hpp>

#include <orv/log.hpp>

#include <fmt/core.h>

#include <memory>
#include <string>
#include <vector>

namespace orv_tavu_component {
namespace {

// The platform's text system made for the fonts when the application brought no registrar.
struct PlatformFonts {
  std::shared_ptr<orv_gui::TextSystem> system;
};

// Walks the whole table before it fails, so the error can give the number of bad files and name
// the first. With no source installed, each path counts as not found.
orv::Result<void> check_asset_source(orv_gui::App& cx) {
  const std::shared_ptr<orv_gui::AssetSource>& source = cx.asset_source();
  std::vector<std::string> problems;
  for (std::string_view path : Assets::all_paths()) {
    auto loaded = source ? source->load(path) : orv::Result<std::optional<std::span<const std::uint8_t>>>(std::nullopt);
    if (!loaded) problems.push_back(fmt::format("{}: {}", path, loaded.error().text()));
    else if (!*loaded) problems.push_back(fmt::format("{}: not found", path));
  }
  if (!problems.empty()) {
    return orv::fail(orv::ErrorKind::NotFound,
                     "orv: the asset source lacks {} of Orv's files, first {}; pass `orv_tavu_component::Assets`, "
                     "or `Assets::before` your own, to `orv_gui::Application::with_assets`",
                     problems.size(), problems.front());
  }
  orv::log_info("orv_tavu_component", "assets: the app's source loads all of Orv's files");
  return {};
}

// An installed registrar with a callable gets the faces and its result is final; the platform's
// text system is then not made.
orv::Result<void> hand_over(orv_gui::App& cx, std::span<const std::span<const std::byte>> faces) {
  if (const auto* registrar = cx.try_global<FontRegistrar>(); registrar && registrar->register_fonts)
    return registrar->register_fonts(faces);
  // Made once and kept in a global, so a later call registers with the same system instead of
  // replacing it.
  if (!cx.has_global<PlatformFonts>()) {
    auto made = orv_gui::platform_text_system();
    if (!made) return orv::fail(std::move(made).error());
    cx.set_global(PlatformFonts{std::shared_ptr<orv_gui::TextSystem>(std::move(*made))});
  }
  // The faces are the bundle's, built into the program.
  return cx.global<PlatformFonts>().system->register_lasting_fonts(faces);
}

}  // namespace

orv::Result<void> register_embedded_fonts(orv_gui::App& cx) {
  std::vector<std::span<const std::byte>> faces;
  for (std::string_view path : Assets::all_paths()) {
    if (path.size() < 4 || !path.ends_with(".ttf")) continue;
    auto bytes = Assets::file(path);
    if (!bytes) return orv::fail(orv::ErrorKind::NotFound, "font {} vanished from the bundle", path);
    // Stores a view, not a copy; the bytes belong to the bundle and outlast this vector.
    faces.push_back(std::as_bytes(*bytes));
  }
  orv::log_info("orv_tavu_component::assets", "assets: registering {} fonts", faces.size());
  return hand_over(cx, faces);
}

namespace {

void install(orv_gui::App& cx) {
  theme::Theme::init(cx);
  actions::register_actions();
  keys::bind_focus_keys(cx);
  keys::bind_input_keys(cx);
  keys::bind_editor_keys(cx);
  keys::bind_terminal_keys(cx);
  keys::bind_rich_text_keys(cx);
  keys::bind_markdown_document_keys(cx);
}

}  // namespace

orv::Result<void> init(orv_gui::App& cx) {
  ORV_TRY(check_asset_source(cx));
  ORV_TRY_CTX(register_embedded_fonts(cx), "orv: embedded fonts failed to register");
  install(cx);
  return {};
}

orv::Result<void> init_before_fonts(orv_gui::App& cx) {
  ORV_TRY(check_asset_source(cx));
  install(cx);
  return {};
}

}  // namespace orv_tavu_component
