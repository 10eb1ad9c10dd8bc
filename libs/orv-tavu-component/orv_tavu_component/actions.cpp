/*
 * Expands each family's X-list twice, once into constant tables of full action names and once into
 * registry calls, so a name added to a list reaches both. The tables are compile-time constants
 * and need no earlier call, while the registry learns the types through this code only when
 * `register_actions` runs.
 */
#include <orv_tavu_component/actions.hpp>

#include <array>

namespace orv_tavu_component::actions {
namespace {

// The trailing comma is part of the macro, so a whole list expands into array elements: `orv` and
// `FocusNext` give "orv::FocusNext". The text has to match what `ORV_KIT_DECLARE` builds for the
// type.
#define ORV_KIT_NAME(ns, Name) std::string_view(#ns "::" #Name),

#define ORV_KIT_X(Name) ORV_KIT_NAME(orv, Name)
constexpr std::string_view focus_names[] = {ORV_KIT_FOCUS_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#define ORV_KIT_X(Name) ORV_KIT_NAME(orv_input, Name)
constexpr std::string_view input_names[] = {ORV_KIT_INPUT_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#define ORV_KIT_X(Name) ORV_KIT_NAME(orv_editor, Name)
constexpr std::string_view editor_names[] = {ORV_KIT_EDITOR_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#define ORV_KIT_X(Name) ORV_KIT_NAME(markdown_document, Name)
constexpr std::string_view markdown_names[] = {ORV_KIT_MARKDOWN_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#define ORV_KIT_X(Name) ORV_KIT_NAME(orv_rich_text, Name)
constexpr std::string_view rich_text_names[] = {ORV_KIT_RICH_TEXT_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#define ORV_KIT_X(Name) ORV_KIT_NAME(orv_terminal, Name)
constexpr std::string_view terminal_names[] = {ORV_KIT_TERMINAL_ACTIONS(ORV_KIT_X)};
#undef ORV_KIT_X
#undef ORV_KIT_NAME

// The first string is the prefix used in the names, which can differ from the C++ namespace: the
// `focus` types go under "orv".
constexpr std::array<ActionFamily, 6> families = {{
    {"orv", focus_names},
    {"orv_input", input_names},
    {"orv_editor", editor_names},
    {"markdown_document", markdown_names},
    {"orv_rich_text", rich_text_names},
    {"orv_terminal", terminal_names},
}};

}  // namespace

std::span<const ActionFamily> action_families() { return families; }

void register_actions() {
  orv_gui::ActionRegistry& r = orv_gui::ActionRegistry::global();
// `Name` is unqualified, so the using-directive of each block picks the type. The separate blocks
// are needed because names repeat: `Copy` exists in `input`, `editor` and `terminal`.
#define ORV_KIT_X(Name) r.add<Name>();
  {
    using namespace focus;
    ORV_KIT_FOCUS_ACTIONS(ORV_KIT_X)
  }
  {
    using namespace input;
    ORV_KIT_INPUT_ACTIONS(ORV_KIT_X)
  }
  {
    using namespace editor;
    ORV_KIT_EDITOR_ACTIONS(ORV_KIT_X)
  }
  {
    using namespace markdown_document;
    ORV_KIT_MARKDOWN_ACTIONS(ORV_KIT_X)
  }
  {
    using namespace rich_text;
    ORV_KIT_RICH_TEXT_ACTIONS(ORV_KIT_X)
  }
  {
    using namespace terminal;
    ORV_KIT_TERMINAL_ACTIONS(ORV_KIT_X)
  }
#undef ORV_KIT_X
}

}  // namespace orv_tavu_component::actions
