// Every editor command reaches the desk as an action bubbling up to its root element: one
// listener per action, holding the desk weakly, so a command after the window closed does nothing.
#include <orv_zivu/desk/desk.hpp>

#include <orv_zivu/actions.hpp>
#include <orv_zivu/view/zivu_view.hpp>

namespace orv_zivu::desk {

namespace document = orv_tavu_component::documents::document;
using document::BlockCommand;
using document::BlockCommandKind;
using document::InlineFormat;
using document::TableCommand;

namespace {


// Adds one listener for action type A and hands the root back. A has to be written out at the call
// because no argument carries it, while F is deduced. The action value itself is dropped, so a
// handler that needs a parameter must have it captured at binding time.
template <typename A, typename F>
orv_gui::Div listen(orv_gui::Div root, const orv_gui::WeakEntity<Desk>& weak, F handler) {
  // The listener runs long after this function has returned, so the weak handle and the handler
  // are captured by value; references here would dangle. The lambda is not mutable, which makes
  // the stored handler const: a handler that changes its own captures would not compile.
  return std::move(root).on_action<A>(
      [weak, handler](const A&, orv_gui::EventContext& ec) {
        // A desk that is gone answers nothing, and says nothing either.
        (void)weak.update(*ec.app, [&](Desk& d, Desk::Cx& dc) {
          // The window the event came through wins over the desk's own. When an event carries no
          // window, the desk's window is dereferenced, so it must be set by then.
          orv_gui::Window& w = ec.window ? *ec.window : *d.window;
          handler(d, w, dc);
        });
      },
      orv_gui::Phase::Bubble);
}

// Binds an action to a fixed document operation. The op is built once, when the root is bound, and
// the same value is run at each command, so it can't hold anything that depends on the caret or
// the tab in front; that has to be found when run_document_command runs.
template <typename A>
orv_gui::Div document_command(orv_gui::Div root, const orv_gui::WeakEntity<Desk>& weak, DocumentOp op) {
  return listen<A>(std::move(root), weak, [op](Desk& d, orv_gui::Window&, Desk::Cx& dc) { d.run_document_command(op, dc); });
}

// Level carries meaning for headings, which pass 1 to 6 below; the other kinds leave it at 0.
BlockCommand block(BlockCommandKind kind, std::uint8_t level = 0) { return BlockCommand{kind, level}; }

// Turns a small edit of the look into a handler that fits listen. The edit gets a Look to change
// in place and needs to know nothing of the desk.
template <typename F>
auto look_change(F change) {
  return [change](Desk& d, orv_gui::Window&, Desk::Cx& dc) {
    // The edit works on a copy read when the command runs, so repeated commands build on the
    // current look and not on the one present at binding.
    features::Look next = d.look;
    change(next);
    // While change_look starts, d.look still holds the old values and next the new ones. With
    // width 0, the Wide command arrives here with next.width 2 and d.look.width 0. Writing to
    // d.look directly would hide that difference from change_look.
    d.change_look(next, dc);
  };
}

}  // namespace

// The root is moved into each call and comes back as its result, so each line must assign it
// again; a line that dropped the result would lose the element along with the listeners already on
// it. Callers need this method alone, as it also binds the document actions.
orv_gui::Div Desk::bind_actions(orv_gui::Div root, Cx& cx) {
  auto w = cx.weak_entity();
  root = listen<office::Open>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.open_command(c); });
  root = listen<office::New>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.new_document(win, c); });
  root = listen<office::Save>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.save_command(win, c); });
  root = listen<office::SaveAs>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.save_as_command(win, c); });
  root = listen<office::Rename>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.start_rename(win, c); });
  root = listen<office::CloseTab>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.close_command(win, c); });
  root = listen<office::FindReplace>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.find_command(c); });
  // A toggle flips the value found when the command runs: false becomes true, and the next command
  // makes it false again.
  root = listen<zivu::FocusMode>(std::move(root), w, look_change([](features::Look& l) { l.focus = !l.focus; }));
  root = listen<zivu::Typewriter>(std::move(root), w, look_change([](features::Look& l) { l.typewriter = !l.typewriter; }));
  // Width is an index, 0 to 2 from narrow to wide. These set it outright, so repeating a command
  // asks for the same width again.
  root = listen<zivu::Narrow>(std::move(root), w, look_change([](features::Look& l) { l.width = 0; }));
  root = listen<zivu::Medium>(std::move(root), w, look_change([](features::Look& l) { l.width = 1; }));
  root = listen<zivu::Wide>(std::move(root), w, look_change([](features::Look& l) { l.width = 2; }));
  // Font is an index too: 0 sans, 1 serif, 2 mono.
  root = listen<zivu::Sans>(std::move(root), w, look_change([](features::Look& l) { l.font = 0; }));
  root = listen<zivu::Serif>(std::move(root), w, look_change([](features::Look& l) { l.font = 1; }));
  root = listen<zivu::Mono>(std::move(root), w, look_change([](features::Look& l) { l.font = 2; }));
  // The next size is worked out from the current one, so two commands in a row take two steps.
  root = listen<zivu::Larger>(std::move(root), w,
                              look_change([](features::Look& l) { l.size = features::larger_size(l.size); }));
  root = listen<zivu::Smaller>(std::move(root), w,
                               look_change([](features::Look& l) { l.size = features::smaller_size(l.size); }));
  // Sets 100 whatever the size was, with no stepping back through the sizes between.
  root = listen<zivu::ActualSize>(std::move(root), w, look_change([](features::Look& l) { l.size = 100; }));
  root = listen<zivu::CheckDisk>(std::move(root), w, [](Desk& d, orv_gui::Window& win, Cx& c) { d.check_disk_all(win, c); });
  root = listen<zivu::ToggleSource>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.toggle_source(c); });
  root = listen<zivu::VisualMode>(std::move(root), w,
                                  [](Desk& d, orv_gui::Window&, Cx& c) { d.set_view_mode(view::kVisual, c); });
  root = listen<zivu::SourceMode>(std::move(root), w,
                                  [](Desk& d, orv_gui::Window&, Cx& c) { d.set_view_mode(view::kSource, c); });
  root = listen<zivu::PreviewMode>(std::move(root), w,
                                   [](Desk& d, orv_gui::Window&, Cx& c) { d.set_view_mode(view::kPreview, c); });
  // Inserting has its own factory because it isn't a TableCommand; it still runs through
  // run_document_command like the table edits below.
  root = document_command<zivu::InsertTable>(std::move(root), w, DocumentOp::insert_table());
  root = document_command<zivu::RowAbove>(std::move(root), w, DocumentOp::of(TableCommand::RowAbove));
  root = document_command<zivu::RowBelow>(std::move(root), w, DocumentOp::of(TableCommand::RowBelow));
  root = document_command<zivu::ColumnLeft>(std::move(root), w, DocumentOp::of(TableCommand::ColumnLeft));
  root = document_command<zivu::ColumnRight>(std::move(root), w, DocumentOp::of(TableCommand::ColumnRight));
  root = document_command<zivu::MoveRowUp>(std::move(root), w, DocumentOp::of(TableCommand::MoveRowUp));
  root = document_command<zivu::MoveRowDown>(std::move(root), w, DocumentOp::of(TableCommand::MoveRowDown));
  root = document_command<zivu::MoveColumnLeft>(std::move(root), w, DocumentOp::of(TableCommand::MoveColumnLeft));
  root = document_command<zivu::MoveColumnRight>(std::move(root), w, DocumentOp::of(TableCommand::MoveColumnRight));
  root = document_command<zivu::DeleteRow>(std::move(root), w, DocumentOp::of(TableCommand::DeleteRow));
  root = document_command<zivu::DeleteColumn>(std::move(root), w, DocumentOp::of(TableCommand::DeleteColumn));
  root = document_command<zivu::TidyTable>(std::move(root), w, DocumentOp::of(TableCommand::Tidy));
  root = document_command<zivu::DeleteTable>(std::move(root), w, DocumentOp::of(TableCommand::Delete));
  // Takes the context instead of w, since that method makes its own weak handle.
  root = bind_document_actions(std::move(root), cx);
  root = listen<zivu::CopyMarkdown>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.copy_from_view(c); });
  root = listen<zivu::PastePlain>(std::move(root), w,
                                  [](Desk& d, orv_gui::Window& win, Cx& c) { d.paste_into_view(win, c); });
  root = listen<office::Export>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.open_export(c); });
  root = listen<office::Print>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.print_command(c); });
  // The bare numbers choose the format in copy_as: 0 rich, 1 HTML, 2 plain. They have to stay in
  // step with the cases there, as the compiler can't check them.
  root = listen<zivu::CopyRich>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.copy_as(0, c); });
  root = listen<zivu::CopyHtml>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.copy_as(1, c); });
  root = listen<zivu::CopyPlain>(std::move(root), w, [](Desk& d, orv_gui::Window&, Cx& c) { d.copy_as(2, c); });
  return root;
}

// Binds the block and inline commands. The overloads of DocumentOp::of wrap both sorts into one
// operation type, so a new command needs just one line here.
orv_gui::Div Desk::bind_document_actions(orv_gui::Div root, Cx& cx) {
  auto w = cx.weak_entity();
  using K = BlockCommandKind;
  // The six heading actions share one kind and differ in level: Heading3 becomes a BlockCommand of
  // kind Heading with level 3.
  root = document_command<zivu::Heading1>(std::move(root), w, DocumentOp::of(block(K::Heading, 1)));
  root = document_command<zivu::Heading2>(std::move(root), w, DocumentOp::of(block(K::Heading, 2)));
  root = document_command<zivu::Heading3>(std::move(root), w, DocumentOp::of(block(K::Heading, 3)));
  root = document_command<zivu::Heading4>(std::move(root), w, DocumentOp::of(block(K::Heading, 4)));
  root = document_command<zivu::Heading5>(std::move(root), w, DocumentOp::of(block(K::Heading, 5)));
  root = document_command<zivu::Heading6>(std::move(root), w, DocumentOp::of(block(K::Heading, 6)));
  root = document_command<zivu::Paragraph>(std::move(root), w, DocumentOp::of(block(K::Paragraph)));
  // Promote and Demote pass no level, because they are relative: the result depends on the block
  // they are run on.
  root = document_command<zivu::Promote>(std::move(root), w, DocumentOp::of(block(K::Promote)));
  root = document_command<zivu::Demote>(std::move(root), w, DocumentOp::of(block(K::Demote)));
  root = document_command<zivu::MathBlock>(std::move(root), w, DocumentOp::of(block(K::MathBlock)));
  root = document_command<zivu::CodeFences>(std::move(root), w, DocumentOp::of(block(K::CodeBlock)));
  root = document_command<zivu::Quote>(std::move(root), w, DocumentOp::of(block(K::Quote)));
  root = document_command<zivu::OrderedList>(std::move(root), w, DocumentOp::of(block(K::OrderedList)));
  root = document_command<zivu::BulletList>(std::move(root), w, DocumentOp::of(block(K::BulletList)));
  root = document_command<zivu::TaskList>(std::move(root), w, DocumentOp::of(block(K::TaskList)));
  root = document_command<zivu::ParagraphBefore>(std::move(root), w, DocumentOp::of(block(K::ParagraphBefore)));
  root = document_command<zivu::ParagraphAfter>(std::move(root), w, DocumentOp::of(block(K::ParagraphAfter)));
  root = document_command<zivu::LinkReference>(std::move(root), w, DocumentOp::of(block(K::LinkDefinition)));
  root = document_command<zivu::Footnote>(std::move(root), w, DocumentOp::of(block(K::Footnote)));
  root = document_command<zivu::Rule>(std::move(root), w, DocumentOp::of(block(K::Rule)));
  root = document_command<zivu::Toc>(std::move(root), w, DocumentOp::of(block(K::Toc)));
  root = document_command<zivu::FrontMatter>(std::move(root), w, DocumentOp::of(block(K::FrontMatter)));
  // From here the operations wrap an InlineFormat instead of a BlockCommand; links and images
  // count as inline formats too.
  root = document_command<zivu::Strong>(std::move(root), w, DocumentOp::of(InlineFormat::Strong));
  root = document_command<zivu::Emphasis>(std::move(root), w, DocumentOp::of(InlineFormat::Emphasis));
  root = document_command<zivu::Underline>(std::move(root), w, DocumentOp::of(InlineFormat::Underline));
  root = document_command<zivu::InlineCode>(std::move(root), w, DocumentOp::of(InlineFormat::Code));
  root = document_command<zivu::Strike>(std::move(root), w, DocumentOp::of(InlineFormat::Strike));
  root = document_command<zivu::Hyperlink>(std::move(root), w, DocumentOp::of(InlineFormat::Link));
  root = document_command<zivu::InsertImage>(std::move(root), w, DocumentOp::of(InlineFormat::Image));
  root = document_command<zivu::ClearFormat>(std::move(root), w, DocumentOp::of(InlineFormat::Clear));
  // A block command again, with the block kind Delete; DeleteTable uses the separate
  // TableCommand::Delete.
  root = document_command<zivu::DeleteBlock>(std::move(root), w, DocumentOp::of(block(K::Delete)));
  return root;
}

}  // namespace orv_zivu::desk
