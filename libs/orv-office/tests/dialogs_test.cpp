// The office dialogs: what each shows in both languages, the password questions waiting their
// turn, and the locked dialog's check and open.
#include "lifecycle_fixture.hpp"

namespace orv_office::testing {
namespace {

// Runs each dialog test once per language and checks the dialog through the view that
// office_dialog_view builds from the office state. The test parameter sets the window's language
// and also selects the expected text, so both sides follow one value. Actions reach the state
// through act, and press also drains the executor, so work started by a button has ended before
// the next check. The tests share two pieces of state: one dialog slot and the queue of password
// questions behind it.
class OfficeDialogs : public OfficeLifecycle, public ::testing::WithParamInterface<std::string> {
 protected:
  // Set in the constructor because SetUp, which runs later, hands the language to start.
  OfficeDialogs() { language = GetParam(); }
  bool chinese() const { return GetParam() == "zh-CN"; }
  std::string pick(std::string en, std::string zh) const { return chinese() ? zh : en; }
  void press(std::string_view button) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { press_dialog_button(dd, button, *window, c); });
    cx.drain_until_idle();
  }
  // Nothing is drained here: the question is in the dialog slot or in the queue as soon as the
  // update returns.
  void ask_password(const std::string& path, bool wrong) {
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { request_password(dd, path, wrong, false, *window, c); });
  }
};

TEST_P(OfficeDialogs, EachDialogShowsItsTextsAndButtonsInOrder) {
  TabId id = open_file(put("plan.md", "x"));
  struct Case {
    OfficeDialog slot;
    std::string id, title, body;
    std::vector<std::pair<std::string, std::string>> buttons;
  };
  std::vector<Case> cases;
  // The dialog carries only the tab's id; the name in the title is looked up from the open tab,
  // which is why plan.md is opened first.
  cases.push_back({UnsavedDialog{id, CloseScope::Quit}, "office-unsaved", pick("Save changes to plan.md?", "保存对 plan.md 的修改？"),
                   pick("Closing without saving loses the changes.", "不保存就关闭会丢失这些更改。"),
                   {{"office-dialog-cancel", pick("Cancel", "取消")},
                    {"office-unsaved-discard", pick("Don't Save", "不保存")},
                    {"office-unsaved-save", pick("Save", "保存")}}});
  cases.push_back({ConflictDialog{id, CloseScope::Window}, "office-conflict", pick("plan.md changed on disk", "plan.md 在磁盘上已更改"),
                   pick("Choose which version to keep.", "请选择要保留的版本。"),
                   {{"office-dialog-cancel", pick("Cancel", "取消")},
                    {"office-conflict-reload", pick("Reload from Disk", "从磁盘重新载入")},
                    {"office-conflict-copy", pick("Save a Copy…", "保存副本…")},
                    {"office-conflict-keep", pick("Keep Mine", "保留我的版本")}}});
  // The tab of a question may be gone by the time it is drawn: the name is then empty.
  cases.push_back({UnsavedDialog{id + 100, CloseScope::Tab}, "office-unsaved", pick("Save changes to ?", "保存对  的修改？"),
                   pick("Closing without saving loses the changes.", "不保存就关闭会丢失这些更改。"),
                   {{"office-dialog-cancel", pick("Cancel", "取消")},
                    {"office-unsaved-discard", pick("Don't Save", "不保存")},
                    {"office-unsaved-save", pick("Save", "保存")}}});
  // Taken by non-const reference because the slot is moved out of the case; the expected texts
  // stay usable.
  for (Case& c : cases) {
    // Two cases share the id office-unsaved, so the title is added to tell their failures apart.
    SCOPED_TRACE(c.id + " " + c.title);
    // Writes the slot directly, so the view is tested apart from the rules that decide when a
    // question is asked.
    act([&](TestDesk& dd, orv_gui::Context<TestDesk>&) { dd.office.dialog = std::move(c.slot); });
    auto view = office_dialog_view(office(), cx.app());
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->id, c.id);
    EXPECT_EQ(*view->title, c.title);
    EXPECT_EQ(*view->body, c.body);
    EXPECT_FALSE(view->prompt);
    // Collecting id and label pairs lets one comparison cover the number of buttons, their order
    // and their labels.
    std::vector<std::pair<std::string, std::string>> buttons;
    for (const auto& b : view->buttons) buttons.emplace_back(b.id, *b.label);
    EXPECT_EQ(buttons, c.buttons);
  }
}

// Neither file is created, since asking needs only a path. The first question takes the slot and
// the second waits; one cancel brings up the second and another leaves the slot empty.
TEST_P(OfficeDialogs, PasswordQuestionsWaitTheirTurnAndTheTypedTextStaysHidden) {
  ask_password((dir / "first.md").string(), false);
  ask_password((dir / "second.md").string(), true);
  auto first = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->id, "office-locked");
  EXPECT_TRUE(first->prompt);
  EXPECT_EQ(*first->title, pick("first.md is locked", "first.md 已加密"));
  EXPECT_EQ(*first->body, pick("Password", "密码"));
  ASSERT_EQ(first->buttons.size(), 1u);
  EXPECT_EQ(*first->buttons[0].label, pick("Open", "打开"));
  // The queue holds only waiting questions: two were asked, one is shown, so one is left.
  EXPECT_EQ(office().locked_queue.size(), 1u);
  // This reference points into the dialog slot, so it must not be used once a button has replaced
  // the dialog.
  const auto& field = std::get<LockedDialog>(office().dialog).password;
  EXPECT_TRUE(field.read(cx.app()).masked);

  // An empty field opens nothing and says why.
  size_t tabs = office().tabs.size();
  // The returned optional holds a message when opening is refused and is empty when it is
  // accepted.
  auto refused = act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { return open_locked(dd, *window, c); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(**refused, pick("Type the password.", "请输入密码。"));
  EXPECT_TRUE(office().loading.empty());

  // Typed so that the log check at the end has a text to look for.
  field.update(cx.app(), [](auto& input, auto& c) { input.set_text("s3cret", c); });
  press("office-dialog-cancel");
  auto second = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second->title, pick("second.md is locked", "second.md 已加密"));
  // The second question was asked with wrong set to true, which puts the failure sentence before
  // the field's label.
  EXPECT_EQ(*second->body, pick("That password did not open it. Password", "密码不正确，无法打开。密码"));
  EXPECT_TRUE(office().locked_queue.empty());
  EXPECT_EQ(office().tabs.size(), tabs);
  press("office-dialog-cancel");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(office().dialog));
  EXPECT_EQ(count_logged("is locked, a password failed: false"), 1u);
  EXPECT_EQ(count_logged("is locked, a password failed: true"), 2u);
  EXPECT_EQ(count_logged("s3cret"), 0u);
}

// The file holds plain text, so this checks that a typed password leads to a new load, not that
// the password is tested.
TEST_P(OfficeDialogs, OpenWithATypedPasswordOpensTheFileAgain) {
  stdfs::path path = put("locked.md", "inside");
  ask_password(path.string(), false);
  const auto& field = std::get<LockedDialog>(office().dialog).password;
  field.update(cx.app(), [](auto& input, auto& c) { input.set_text("pw", c); });
  auto refused = act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { return open_locked(dd, *window, c); });
  EXPECT_FALSE(refused.has_value());
  // The load finishes in a queued task; before this drain the tab cannot be relied on.
  cx.drain_until_idle();
  ASSERT_EQ(office().tabs.size(), 1u);
  EXPECT_EQ(*office().tabs[0].title, "locked.md");
}

// The slot shows one.md while two.md waits. The unsaved question takes the slot, and after the
// discard the next title is two.md: the replaced question does not come back ahead of the queue.
TEST_P(OfficeDialogs, AnUnsavedQuestionReplacesALockedDialogAndAButtonShowsTheNextPassword) {
  TabId id = open_file(put("a.md", "x"));
  ask_password((dir / "one.md").string(), false);
  ask_password((dir / "two.md").string(), false);
  act([&](TestDesk& dd, orv_gui::Context<TestDesk>& c) { ask_unsaved(dd, id, CloseScope::Tab, *window, c); });
  EXPECT_TRUE(std::holds_alternative<UnsavedDialog>(office().dialog));
  press("office-unsaved-discard");
  EXPECT_TRUE(office().tabs.empty());
  auto next = office_dialog_view(office(), cx.app());
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next->title, pick("two.md is locked", "two.md 已加密"));
}

// Any value other than zh-CN would make pick expect the English texts.
INSTANTIATE_TEST_SUITE_P(Languages, OfficeDialogs, ::testing::Values("en-US", "zh-CN"));

}  // namespace
}  // namespace orv_office::testing
