#include <orv_zivu/desk/keys.hpp>

#include <orv_zivu/actions.hpp>

#include <orv_gui/input/dispatch.hpp>

namespace orv_zivu::desk {

namespace {
struct EditorKeysBound {
  bool done = false;
};
}  // namespace

void bind_editor_keys(orv_gui::App& cx) {
  if (cx.global_or_default<EditorKeysBound>().done) return;
  cx.set_global(EditorKeysBound{true});
  orv_gui::bind_keys(cx, {
                             {"secondary-/", zivu::ToggleSource{}, "office"},
                             {"secondary-/", zivu::ToggleSource{}, "OrvEditor"},
                             {"f8", zivu::FocusMode{}, "office"},
                             {"f9", zivu::Typewriter{}, "office"},
                             {"secondary-+", zivu::Larger{}, "office"},
                             {"secondary-_", zivu::Smaller{}, "office"},
                             {"secondary-)", zivu::ActualSize{}, "office"},
                             {"secondary-f", office::FindReplace{}, "office"},
                         });
  orv_gui::bind_keys(cx, {
                             {"secondary-t", zivu::InsertTable{}, "office"},
                             {"secondary-enter", zivu::RowBelow{}, "office"},
                             {"secondary-enter", zivu::RowBelow{}, "MarkdownDocument > OrvInput"},
                             {"alt-up", zivu::MoveRowUp{}, "office"},
                             {"alt-down", zivu::MoveRowDown{}, "office"},
                             {"alt-left", zivu::MoveColumnLeft{}, "office"},
                             {"alt-right", zivu::MoveColumnRight{}, "office"},
                             {"secondary-shift-backspace", zivu::DeleteRow{}, "office"},
                         });
  orv_gui::bind_keys(cx, {
                             {"secondary-shift-c", zivu::CopyMarkdown{}, "office"},
                             {"secondary-shift-v", zivu::PastePlain{}, "office"},
                         });
}

}  // namespace orv_zivu::desk
