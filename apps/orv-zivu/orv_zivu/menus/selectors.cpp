/*
 * Builds the translated segments for the editor's choice controls and the texts for a refused
 * rename. The values must match the strings that choices.cpp compares, while the labels are looked
 * up anew on each call.
 */
#include <orv_zivu/menus/selectors.hpp>

#include <orv_zivu/menus/choices.hpp>

#include <orv_ui/i18n/i18n.hpp>

namespace orv_zivu::menus {

namespace {

using orv_tavu_component::icons::IconName;

struct SegmentRow {
  std::string_view value;
  std::string_view label;
  IconName icon;
};

// The value is copied untranslated, so choices are recognised in every language.
Segments translated(std::initializer_list<SegmentRow> rows, const orv_gui::App& cx) {
  Segments out;
  for (const SegmentRow& r : rows) out.push_back({std::string(r.value), *orv_ui::i18n::text(cx, r.label), r.icon});
  return out;
}

}  // namespace

Segments mode_segments(const orv_gui::App& cx) {
  return translated({{"visual", "zivu.mode.visual", IconName::PenLine},
                     {"source", "zivu.mode.source", IconName::Code},
                     {"preview", "zivu.mode.preview", IconName::Eye}},
                    cx);
}

Segments pane_segments(const orv_gui::App& cx) {
  return translated({{"files", "zivu.pane.files", IconName::Folder},
                     {"outline", "zivu.pane.outline", IconName::List},
                     {"search", "zivu.pane.search", IconName::Search}},
                    cx);
}

Segments scope_segments(const orv_gui::App& cx) {
  return translated({{"file", "zivu.search.file", IconName::File}, {"folder", "zivu.search.folder", IconName::Folder}},
                    cx);
}

Segments export_format_segments(const orv_gui::App& cx) {
  Segments out;
  // Takes its rows from the export table, so a format added there appears here too.
  for (const ExportFormatRow& f : export_formats())
    out.push_back({std::string(f.value), *orv_ui::i18n::text(cx, f.label), IconName::None});
  return out;
}

// Looks up both texts now, because `message` has no application to ask; an existing object keeps
// the language it was built in.
RenameMessages::RenameMessages(const orv_gui::App& cx)
    : bad_(*orv_ui::i18n::text(cx, "zivu.rename.bad")),
      format_(*orv_ui::i18n::text(cx, "zivu.rename.format", {{"formats", "md, .markdown"}})) {}

std::optional<std::string> RenameMessages::message(std::optional<std::string_view> complaint) const {
  if (!complaint) return std::nullopt;
  // Any complaint other than the "bad" key gets the format text.
  return *complaint == "zivu.rename.bad" ? bad_ : format_;
}

}  // namespace orv_zivu::menus
