// Copy as in the UI framework's test mode: the clipboard snapshot and when two are the same, the
// copy written only when the clipboard stayed as it was, one copy at a time per window, and what
// the window is told, over a memory clipboard that serves both the framework and the platform.
#include <orv_zivu/copy/copy_as.hpp>

#include <orv_ui/clipboard_bridge.hpp>

#include <orv_tavu_component/forms/text/text_input_element.hpp>

#include <orv_platform/clipboard.hpp>

#include <orv_gui/runtime/detail/app_state.hpp>
#include <orv_gui/runtime/test_app.hpp>

#include <orv/log.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv_zivu::copy {
namespace {

using features::NoticeKind;
using features::NoticeRequest;

// An item built with both parts absent still exists and merely holds nothing; the snapshot cases
// below tell that apart from having no item at all.
orv_gui::ClipboardItem text_item(std::optional<std::string> text, std::optional<std::string> html = std::nullopt) {
  orv_gui::ClipboardItem item;
  item.text = std::move(text);
  item.html = std::move(html);
  return item;
}

// Equality looks at the item's text and at the whole HTML part. A missing item counts as one
// without text, and a picture is ignored, so a change of picture alone leaves two snapshots the
// same.
TEST(ClipboardSnapshot, WhenTwoAreTheSame) {
  auto snap = [](std::optional<orv_gui::ClipboardItem> item, HtmlPart html) { return ClipboardSnapshot{std::move(item), std::move(html)}; };
  const HtmlPart none{};
  const HtmlPart page{"<p>a</p>", false};
  // With the flag set, the string holds the error message instead of markup. That is why {"x",
  // true} and {"x", false} must differ although their strings match, while two failures with the
  // same message are equal.
  const HtmlPart failed_x{"x", true};
  orv_gui::ClipboardItem picture = text_item(std::nullopt);
  // The picture item has no text, so comparing it with an empty item isolates the picture as the
  // one difference.
  picture.picture = orv_gui::ClipboardPicture{"png", {1, 2}, "id"};
  struct Case {
    const char* name;
    ClipboardSnapshot a, b;
    bool same;
  };
  const Case cases[] = {
      {"both empty", snap(text_item(std::nullopt), none), snap(text_item(std::nullopt), none), true},
      {"same text", snap(text_item("t"), page), snap(text_item("t"), page), true},
      {"other text", snap(text_item("t"), none), snap(text_item("u"), none), false},
      {"text against none", snap(text_item("t"), none), snap(text_item(std::nullopt), none), false},
      {"an unread clipboard holds no text", snap(std::nullopt, none), snap(text_item(std::nullopt), none), true},
      {"items compare by their text alone", snap(picture, none), snap(text_item(std::nullopt), none), true},
      {"HTML against none", snap(text_item("t"), page), snap(text_item("t"), none), false},
      {"other HTML", snap(text_item("t"), page), snap(text_item("t"), HtmlPart{"<p>b</p>", false}), false},
      {"the same failure", snap(text_item("t"), failed_x), snap(text_item("t"), failed_x), true},
      {"another failure", snap(text_item("t"), failed_x), snap(text_item("t"), HtmlPart{"y", true}), false},
      {"a failure against HTML of its text", snap(text_item("t"), failed_x), snap(text_item("t"), HtmlPart{"x", false}),
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.same) << c.name;
    // Compared the other way round as well, so an equality that treats its two sides differently
    // fails here.
    EXPECT_EQ(c.b == c.a, c.same) << c.name;
  }
}

// A window of the test: its copy slot and what it was told.
struct Owner {
  // Filled while a copy is under way and emptied when it ends. Starting another copy replaces what
  // it holds, and destroying the owner destroys it too.
  CopySlot slot;
  std::vector<NoticeRequest> notices;
  std::vector<output::HtmlOutput> reports;
};

// Fixture that runs copies against one memory clipboard and records log lines, notices and
// reports. Logger and platform clipboard are global state, so both are reset before and after each
// test.
class CopyAs : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::reset_logger_for_tests();
    orv::LogSink sink;
    // The sink captures this fixture, so TearDown has to reset the logger before lines_ is
    // destroyed; a later log line would otherwise write into a dead object.
    sink.callback = [this](std::string_view line) { lines_.emplace_back(line); };
    ASSERT_TRUE(orv::install_logger(orv::LogFilter(), {sink}).has_value());
    orv_platform::reset_clipboard_for_tests();
    // The framework's clipboard and the platform's provider share the same memory object. What a
    // test writes there is visible to both reads of a snapshot, and writes from either path end up
    // in one list.
    orv_tavu_component::forms::text::install_field_clipboard(t.app(), memory);
    orv_platform::install_clipboard_provider(std::make_shared<orv_ui::ClipboardBridge>(memory, t.app().state().scheduler));
    owner = t.app().new_entity<Owner>([](orv_gui::Context<Owner>&) { return Owner{}; });
  }
  void TearDown() override {
    orv_platform::reset_clipboard_for_tests();
    orv::reset_logger_for_tests();
  }

  // Starts a copy from inside the owner's update and returns before it has finished; a test must
  // drain the app to see the outcome. The two callbacks store notices and reports on the owner for
  // later checks.
  void copy(std::uint8_t format, std::optional<CopySource> source) {
    owner->update(t.app(), [&](Owner& o, orv_gui::Context<Owner>& cx) {
      copy_as_action(
          o, &Owner::slot, format, std::move(source), cx,
          [](Owner& me, const NoticeRequest& n, orv_gui::Context<Owner>&) { me.notices.push_back(n); },
          [](Owner& me, const output::HtmlOutput& r, orv_gui::Context<Owner>&) { me.reports.push_back(r); });
    });
  }
  const Owner& state() { return owner->read(t.app()); }
  // Searches the lines gathered since SetUp for a substring, so a match may come from an earlier
  // step of the same test.
  bool logged(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  orv_gui::TestAppContext t{orv_gui::TestAppContext::Options{false, true}};
  std::shared_ptr<orv_gui::MemoryClipboard> memory = std::make_shared<orv_gui::MemoryClipboard>();
  // Optional so that a test can drop the handle and thereby close the window while a copy is still
  // running.
  std::optional<orv_gui::Entity<Owner>> owner;
  std::vector<std::string> lines_;
};

TEST_F(CopyAs, TheSnapshotReadsBothClipboards) {
  ClipboardSnapshot empty = read_clipboard_html(t.app());
  EXPECT_EQ(empty.html, HtmlPart{}) << "no HTML on the clipboard is none, not a failure";
  // An empty clipboard still yields an item, one whose text is absent.
  ASSERT_TRUE(empty.item);
  EXPECT_FALSE(empty.item->text);

  ASSERT_TRUE(memory->write(text_item("plain", "<b>rich</b>")));
  ClipboardSnapshot full = read_clipboard_html(t.app());
  EXPECT_EQ(full.html, (HtmlPart{"<b>rich</b>", false}));
  EXPECT_EQ(full.item->text, "plain");

  // Without the platform's clipboard the HTML read fails: logged, kept, and the item still read.
  orv_platform::reset_clipboard_for_tests();
  ClipboardSnapshot unread = read_clipboard_html(t.app());
  EXPECT_TRUE(unread.html.failed);
  EXPECT_EQ(unread.html.html, "the system clipboard opens: no clipboard is installed");
  EXPECT_TRUE(logged("zivu: the clipboard's HTML did not read: the system clipboard opens: no clipboard is installed"));
  // The reset removed the platform's provider but not the framework's clipboard, so the text
  // written earlier still arrives.
  EXPECT_EQ(unread.item->text, "plain");
}

TEST_F(CopyAs, EachFormatReachesTheClipboard) {
  struct Case {
    std::uint8_t format;
    std::optional<std::string> text, html;
    const char* line;
    bool report;
  };
  // The source is 8 bytes: four asterisks, three for the character and one line end. Plain text
  // drops the asterisks and logs 3 + 1 = 4 bytes. The HTML logs 3 + 8 + 3 + 9 + 4 = 27 bytes,
  // counting the tags in order around the character.
  const std::string source = "**中**\n";  // 中 is three bytes
  const Case cases[] = {
      {kCopyPlain, "中\n", std::nullopt, "zivu: 4 bytes copied as plain text", false},
      {kCopyHtml, "<p><strong>中</strong></p>", std::nullopt, "zivu: 27 bytes copied as HTML code", true},
      // Rich text: the HTML with the exact source as its plain alternative.
      {kCopyRich, source, "<p><strong>中</strong></p>", nullptr, true},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a std::uint8_t would print as a character.
    SCOPED_TRACE(int(c.format));
    // The clipboard and the owner live through all three cases, so the checks compare against
    // counts taken before each copy.
    std::size_t writes = memory->writes.size();
    std::size_t reports = state().reports.size();
    copy(c.format, CopySource{source, std::nullopt});
    // The slot is already filled here, before the queue is drained, because the conversion has yet
    // to finish.
    EXPECT_TRUE(state().slot.has_value());
    t.drain_until_idle();
    EXPECT_FALSE(state().slot.has_value()) << "the finished copy empties the slot";
    ASSERT_EQ(memory->writes.size(), writes + 1);
    EXPECT_EQ(memory->writes.back().text, c.text);
    EXPECT_EQ(memory->writes.back().html, c.html);
    if (c.line) {
      EXPECT_TRUE(logged(c.line));
    }
    EXPECT_EQ(state().reports.size(), reports + (c.report ? 1 : 0)) << "plain text has no report";
  }
  EXPECT_TRUE(state().notices.empty());
}

TEST_F(CopyAs, AClipboardChangedMeanwhileDropsTheCopy) {
  ASSERT_TRUE(memory->write(text_item("before")));
  copy(kCopyPlain, CopySource{"*x*\n", std::nullopt});
  // Lets the copy advance without completing, so the write that follows falls between its first
  // snapshot and the moment it would land.
  t.run_ready_foreground();
  ASSERT_TRUE(memory->write(text_item("someone else")));
  t.drain_until_idle();
  EXPECT_EQ(memory->writes.back().text, "someone else");
  // Both writes are the test's own, "before" and "someone else"; a third would mean the copy
  // overwrote the newer content.
  EXPECT_EQ(memory->writes.size(), 2u);
  EXPECT_TRUE(logged("zivu: the clipboard changed first; a copy is dropped"));
  EXPECT_TRUE(state().notices.empty());
  EXPECT_FALSE(state().slot.has_value());

  // Another program's HTML alone is a change too.
  copy(kCopyPlain, CopySource{"*y*\n", std::nullopt});
  t.run_ready_foreground();
  // The text stays "someone else", so the HTML is the one thing that differs between the two
  // snapshots.
  ASSERT_TRUE(memory->write(text_item("someone else", "<i>other</i>")));
  t.drain_until_idle();
  // Still the test's three writes, so the second copy was dropped as well.
  EXPECT_EQ(memory->writes.size(), 3u);
}

TEST_F(CopyAs, OnlyTheLastCopyStartedLands) {
  copy(kCopyPlain, CopySource{"first\n", std::nullopt});
  t.run_ready_foreground();
  // Takes over the slot while the first copy is unfinished, which ends that one before it writes.
  copy(kCopyPlain, CopySource{"second\n", std::nullopt});
  t.drain_until_idle();
  // One write in total shows that the first copy never landed, not merely that the second came
  // later.
  ASSERT_EQ(memory->writes.size(), 1u);
  EXPECT_EQ(memory->writes.back().text, "second\n");
}

TEST_F(CopyAs, WhatTheWindowIsTold) {
  // No document.
  copy(kCopyRich, std::nullopt);
  t.drain_until_idle();
  EXPECT_EQ(state().notices, (std::vector<NoticeRequest>{{NoticeKind::Warning, "command.blocked.no_document", {}}}));
  EXPECT_FALSE(state().slot.has_value());
  EXPECT_TRUE(memory->writes.empty());

  // A conversion that failed shows the writer's failure with its causes.
  ClipboardSnapshot now = read_clipboard_html(t.app());
  // Calls the last step directly with a snapshot just read, so the clipboard counts as unchanged
  // and the failure is what gets returned. Context is joined in front of its cause, giving "a
  // picture copies: disk gone".
  CopyShown failed = finish_copy(CopyFailed{orv::Error(orv::ErrorKind::Other, "disk gone").context("a picture copies")}, now, t.app());
  EXPECT_EQ(failed.failure, (NoticeRequest{NoticeKind::Error, "zivu.copy.failed", {{"error", "a picture copies: disk gone"}}}));
  EXPECT_TRUE(memory->writes.empty());

  // A rich copy the platform's clipboard does not take shows the failure with its causes. The
  // snapshot itself read the same failure both times, so the copy went ahead.
  orv_platform::reset_clipboard_for_tests();
  copy(kCopyRich, CopySource{"r\n", std::nullopt});
  t.drain_until_idle();
  // The missing document gave the first notice and this copy the second. The direct finish_copy
  // call above returned its failure to the caller, so it added none to the owner.
  ASSERT_EQ(state().notices.size(), 2u);
  EXPECT_EQ(state().notices.back(),
            (NoticeRequest{NoticeKind::Error, "zivu.copy.failed", {{"error", "the system clipboard opens: no clipboard is installed"}}}));
  // A rich copy normally delivers a report, but one whose write fails tells the window about the
  // failure alone.
  EXPECT_TRUE(state().reports.empty());
}

TEST_F(CopyAs, ACopyWhoseWindowClosedIsDropped) {
  copy(kCopyPlain, CopySource{"late\n", std::nullopt});
  t.run_ready_foreground();
  owner.reset();  // the window's last handle goes, and its copy slot with it
  t.drain_until_idle();
  EXPECT_TRUE(memory->writes.empty());
}

}  // namespace
}  // namespace orv_zivu::copy
