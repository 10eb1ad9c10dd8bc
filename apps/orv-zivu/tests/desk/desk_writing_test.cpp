// Writing into the window's documents as a person starts: a new document, or a file with nothing
// in it, takes the typing at once in the visual mode, without a press into the page first.
#include "desk_fixture.hpp"

namespace orv_zivu::test {
namespace {

namespace model = orv_tavu_component::documents::model;

class DeskWriting : public DeskTest {};

TEST_F(DeskWriting, ANewOrEmptyDocumentTakesTypingAtOnce) {
  struct Case {
    const char* name;
    std::function<void()> open;
    std::string after;
  };
  const Case cases[] = {
      {"a new document", [this] { dispatch(office::New{}); }, "A brand new note."},
      {"an empty file", [this] { open_file(write("empty.md", "")); }, "A brand new note."},
      // The typing goes after the blank lines, which already part it from them.
      {"a file of blank lines", [this] { open_file(write("blank.md", "\n\n")); }, "\n\nA brand new note."},
  };
  std::size_t tabs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_TRUE(settle_until([&] { return w->state().office.tabs.size() == tabs + 1; }));
    ++tabs;
    ASSERT_EQ(view().mode(), view::kVisual);
    EXPECT_EQ(view().document().read(cx.app()).open.kind, model::OpenBlock::Block);
    type("A brand new note.");
    EXPECT_EQ(text(), c.after);
  }
}

}  // namespace
}  // namespace orv_zivu::test
