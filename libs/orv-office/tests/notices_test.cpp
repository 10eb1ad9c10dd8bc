// Office notices (log line and toast) and the guards that refuse the document commands without a
// document, in both languages.
#include "office_fixture.hpp"

#include <orv_office/notice.hpp>

namespace orv_office::testing {
namespace {

using orv_files::session::SessionState;
using Tone = orv_ui::shell::ToastTone;

using OfficeNotices = OfficeWindow;

// Checks that a notice reaches the log and, when a root is attached, the toaster too, and that the
// document guards either pass a command on or refuse it with such a notice. Tests act on the
// office through `update` and then read the two results with `toasts()` and `count_logged()`.
// `attach_root` has to run before `toasts()`, which dereferences `root`. The parameterised suite
// starts the window once per language and compares the refusal with that language's text.
SharedString text(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

TEST_F(OfficeNotices, AreLoggedAtWarningAndShownForFiveSeconds) {
  attach_root();
  update([&](Office& o, auto& c) {
    office_notice(o, text("first"), NoticeKind::Info, c);
    office_notice(o, text("second"), NoticeKind::Failure, c);
  });
  cx.run_ready_foreground();
  // Info and Failure are both expected at WARN: the kind changes the toast's tone, not the log
  // level.
  EXPECT_EQ(count_logged("WARN  orv_office] orv-zivu: first"), 1u);
  EXPECT_EQ(count_logged("WARN  orv_office] orv-zivu: second"), 1u);
  const orv_gui::Duration five = std::chrono::seconds(5);
  // Comparing the whole vector also fixes the order of the toasts and rules out a third one.
  EXPECT_EQ(toasts(), (std::vector<Shown>{{"first", Tone::Info, five}, {"second", Tone::Danger, five}}));
}

TEST_F(OfficeNotices, BeforeTheRootExistsAreOnlyLogged) {
  update([&](Office& o, auto& c) { office_notice(o, text("early"), NoticeKind::Warning, c); });
  EXPECT_EQ(count_logged("orv-zivu: early"), 1u);
  // A root that went meanwhile is the same as none.
  attach_root();
  // The office holds only the weak handle that `attach_root` made with `downgrade()`, so it does
  // not keep the root alive. `toasts()` cannot be used from here on, so the log alone is checked.
  root.reset();
  cx.drain_until_idle();
  update([&](Office& o, auto& c) { office_notice(o, text("late"), NoticeKind::Warning, c); });
  EXPECT_EQ(count_logged("orv-zivu: late"), 1u);
}

TEST_F(OfficeNotices, WithAnErrorsOnlyFilterAreShownButNotLogged) {
  attach_root();
  // SetUp has already installed a logger at "info"; it is reset first so that the errors-only one
  // can take its place. The new sink fills the same `lines`, so `count_logged` keeps working.
  orv::reset_logger_for_tests();
  ASSERT_TRUE(orv::install_logger(orv::LogFilter::parse("error"), {orv::LogSink{-1, false, [this](std::string_view l) {
                                                                    std::lock_guard lock(lines_mutex);
                                                                    lines.emplace_back(l);
                                                                  }}}));
  update([&](Office& o, auto& c) { office_notice(o, text("quiet"), NoticeKind::Warning, c); });
  EXPECT_EQ(count_logged("quiet"), 0u);
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].text, "quiet");
}

TEST_F(OfficeNotices, TheToastAloneLeavesNoLogLine) {
  attach_root();
  // `show_notice` is the toast without the log line, whereas `office_notice` in the tests above
  // gives both.
  update([&](Office& o, auto& c) { show_notice(o, text("only shown"), NoticeKind::Failure, c); });
  EXPECT_EQ(count_logged("only shown"), 0u);
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(toasts()[0].tone, Tone::Danger);
}

TEST_F(OfficeNotices, AnEngineFailureShowsTheErrorItself) {
  attach_root();
  auto error = orv::Error(orv::ErrorKind::Other, "no space left on device").context("writing save.md");
  update([&](Office& o, auto& c) { engine_failure_notice(o, error, c); });
  ASSERT_EQ(toasts().size(), 1u);
  // The expectation is taken from the error itself, so the test does not depend on how the context
  // and the message are joined.
  EXPECT_EQ(toasts()[0].text, error.text());
  EXPECT_EQ(toasts()[0].tone, Tone::Danger);
}

class OfficeGuards : public OfficeWindow, public ::testing::WithParamInterface<std::string> {
 protected:
  // Replaces the fixture's English start, so the catalogue is in the parameter's language before a
  // guard looks up its refusal. The "info" filter lets the WARN lines through.
  void SetUp() override { start(GetParam(), "info"); }
};

TEST_P(OfficeGuards, RefuseEveryDocumentCommandWithoutADocument) {
  attach_root();
  const std::string refusal = GetParam() == "zh-CN" ? "没有打开的文档" : "No open document";
  struct Command {
    std::string name;
    // `ran` collects what the guard let through; if it stays empty, the command was refused.
    std::function<void(const Office&, std::vector<std::string>&, orv_gui::App&)> run;
  };
  const std::vector<Command> commands{
      {"save",
       [](const Office& o, std::vector<std::string>& ran, orv_gui::App& c) {
         guard_save(o, [&](TabId id, CloseScope then) { ran.push_back(fmt::format("save {} {}", id, close_scope_name(then))); }, c);
       }},
      {"save as",
       [](const Office& o, std::vector<std::string>& ran, orv_gui::App& c) {
         guard_save_as(o, [&](TabId id, CloseScope then) { ran.push_back(fmt::format("save as {} {}", id, close_scope_name(then))); }, c);
       }},
      {"export",
       [](const Office& o, std::vector<std::string>& ran, orv_gui::App& c) {
         guard_export(o, [&](TabId id) { ran.push_back(fmt::format("export {}", id)); }, c);
       }},
      // Rename and Print refuse through the same guard.
      {"rename",
       [](const Office& o, std::vector<std::string>& ran, orv_gui::App& c) {
         // This guard takes no callback: it returns the tab id, or nothing after a refusal.
         if (auto id = guard_document(o, c)) ran.push_back(fmt::format("rename {}", *id));
       }},
      {"print",
       [](const Office& o, std::vector<std::string>& ran, orv_gui::App& c) {
         if (auto id = guard_document(o, c)) ran.push_back(fmt::format("print {}", *id));
       }},
  };
  struct Documents {
    std::string name;
    std::optional<SessionState> state;  // none: no document open
  };
  const std::vector<Documents> documents{
      {"no document", std::nullopt}, {"a read-only document", SessionState::ReadOnly}, {"a saved document", SessionState::Saved}};
  for (const auto& d : documents) {
    // Tabs and `current` are cleared together so that `current` cannot name a tab that is gone.
    // The toasts stay, which is why the checks below count from `before`.
    update([&](Office& o, auto&) {
      o.tabs.clear();
      o.current.reset();
    });
    std::optional<TabId> id;
    if (d.state) {
      // With two tabs open, a guard that took the first one instead of the shown one would report
      // the wrong id.
      open_tab("other.md");
      id = open_tab("shown.md", *d.state);
    }
    for (const auto& command : commands) {
      SCOPED_TRACE(command.name + " with " + d.name);
      size_t before = toasts().size();
      std::vector<std::string> ran;
      update([&](Office& o, auto& c) { command.run(o, ran, c); });
      if (!d.state) {
        EXPECT_TRUE(ran.empty());
        ASSERT_EQ(toasts().size(), before + 1);
        EXPECT_EQ(toasts().back(), (Shown{refusal, Tone::Warning, orv_gui::Duration(std::chrono::seconds(5))}));
        // At least one, not exactly one: the five commands log the same refusal in turn, so the
        // count grows from 1 to 5.
        EXPECT_GE(count_logged("orv-zivu: " + refusal), 1u);
      } else {
        // The guard hands the shown tab on as a plain command; what a read-only session allows is
        // the command's own answer.
        ASSERT_EQ(ran.size(), 1u);
        // Only the two save guards pass a close scope on, so tab 1 gives "save 1 None" but "export
        // 1".
        bool saves = command.name == "save" || command.name == "save as";
        EXPECT_EQ(ran[0], saves ? fmt::format("{} {} None", command.name, *id) : fmt::format("{} {}", command.name, *id));
        EXPECT_EQ(toasts().size(), before);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, OfficeGuards, ::testing::Values("en-US", "zh-CN"));

}  // namespace
}  // namespace orv_office::testing
