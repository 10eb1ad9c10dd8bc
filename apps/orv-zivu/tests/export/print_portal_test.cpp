// Printing a tab through the desktop's print dialog: the fake print portal of the platform tests
// serves a bus of the test's own, and the sheets it is handed are read back. The sheets must be
// the tab's copy laid out as the dialog's plan says; a cancelled dialog and a portal that leaves
// end the job with their own words.
#include "export_fixture.hpp"

#if __has_include(<sdbus-c++/sdbus-c++.h>) && __has_include("private_bus.hpp") && defined(ORV_PLATFORM_DBUS_DAEMON)
#define ORV_ZIVU_PRINT_PORTAL 1
// The platform tests' helpers name their probe tool, which this program never runs.
#ifndef ORV_PLATFORM_PROBE
#define ORV_PLATFORM_PROBE "/nonexistent/orv-platform-probe"
#endif
#include "fake_print_portal.hpp"
#include "private_bus.hpp"
#endif

#include <orv_platform/print/job.hpp>

namespace orv_zivu::export_test {
namespace {

#ifdef ORV_ZIVU_PRINT_PORTAL
using orv_platform_test::FakePrintPortal;
using How = FakePrintPortal::How;

FakePrintPortal::Script dialog(const std::map<std::string, std::string>& values, How how = How::ReplyFirst,
                               std::uint32_t code = 0) {
  orv_platform_test::Options settings;
  for (const auto& [k, v] : values) settings[k] = sdbus::Variant(v);
  FakePrintPortal::Script s;
  s.how = how;
  s.code = code;
  s.results["token"] = sdbus::Variant(std::uint32_t{9});
  s.results["settings"] = sdbus::Variant(settings);
  return s;
}
#endif

class PrintPortal : public ExportWindow {
 protected:
  void SetUp() override {
#ifdef ORV_ZIVU_PRINT_PORTAL
    if (!orv_platform_test::PrivateBus::available()) GTEST_SKIP() << "dbus-daemon was not found when the tree was configured";
    bus.emplace();
    ExportWindow::SetUp();
#else
    GTEST_SKIP() << "the tree was configured without the bus of the print tests";
#endif
  }
  void TearDown() override {
    if (desk) ExportWindow::TearDown();
  }
  void print() {
    update([](ExportDesk& d, orv_gui::Context<ExportDesk>& c) { exporting::print_tab(d, exporting::portal_print_job(), c); });
  }
  // The text of a document of several pages.
  static std::string long_text() {
    std::string text = "# A long document\n\n";
    for (int i = 1; i <= 120; ++i) text += fmt::format("Paragraph {} of the long document.\n\n", i);
    return text;
  }
#ifdef ORV_ZIVU_PRINT_PORTAL
  std::optional<orv_platform_test::PrivateBus> bus;
#endif
};

TEST_F(PrintPortal, TheSheetsAreTheTabsCopyAsThePlanLaysItOut) {
#ifdef ORV_ZIVU_PRINT_PORTAL
  const auto id = open_tab("long.md", long_text());
  // The copy's own pages: the same text exported as a PDF.
  const fs::path alone = folder / "alone.pdf";
  export_tab(id, ExportFormat::Pdf, alone);
  ASSERT_TRUE(settle_until([&] { return logged("zivu: exported Pdf") == 1; }));
  auto pages = orv_platform::print::measure_print_pages(alone.string());
  ASSERT_TRUE(pages) << pages.error().text();
  ASSERT_GE(pages->size(), 3u);
  struct Case {
    std::string name;
    std::map<std::string, std::string> settings;
    size_t sheets;
  };
  const std::vector<Case> cases = {
      {"every page", {}, pages->size()},
      {"two to a sheet", {{"number-up", "2"}}, (pages->size() + 1) / 2},
      {"the first two pages", {{"print-pages", "ranges"}, {"page-ranges", "1-2"}}, 2},
  };
  size_t printed = 0;
  for (const auto& c : cases) {
    FakePrintPortal portal;
    portal.script("PreparePrint", dialog(c.settings));
    print();
    ASSERT_TRUE(settle_until([&] { return logged("office: print done, printed true") == printed + 1; })) << c.name;
    ++printed;
    const auto calls = portal.calls();
    ASSERT_EQ(calls.size(), 2u) << c.name;
    EXPECT_EQ(calls[0].title, "Orv Office") << c.name;
    const fs::path sheets = folder / "sheets.pdf";
    std::ofstream(sheets, std::ios::binary) << calls[1].file;
    auto sizes = orv_platform::print::measure_print_pages(sheets.string());
    ASSERT_TRUE(sizes) << c.name << ": " << sizes.error().text();
    EXPECT_EQ(sizes->size(), c.sheets) << c.name;
    // The worker sets pages out on A4; the dialog's millimetres come back within a rounding.
    for (const auto& s : *sizes) {
      EXPECT_NEAR(s.width, 595.28, 0.01) << c.name;
      EXPECT_NEAR(s.height, 841.89, 0.01) << c.name;
    }
  }
  EXPECT_TRUE(toasts().size() == 1 && toasts()[0] == "Exported alone.pdf");
#endif
}

TEST_F(PrintPortal, ACancelledDialogOrALeavingPortalEndsTheJob) {
#ifdef ORV_ZIVU_PRINT_PORTAL
  struct Case {
    std::string name;
    FakePrintPortal::Script prepare;
    How print_how;
    std::string notice;  // empty: none, the job only logs
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"dialog cancelled", dialog({}, How::ReplyFirst, 1), How::ReplyFirst, "", "office: print done, printed false"},
      {"portal left during the dialog", dialog({}, How::Vanish), How::ReplyFirst,
       "Printing failed: the portal closed the request", "orv-zivu: Printing failed: the portal closed the request"},
      {"portal left while printing", dialog({}), How::Vanish, "Printing failed: the portal closed the request",
       "orv-zivu: Printing failed: the portal closed the request"},
  };
  const auto id = open_tab("notes.md", "# Notes\n\nA page to print.\n");
  for (const auto& c : cases) {
    FakePrintPortal portal;
    portal.script("PreparePrint", c.prepare);
    FakePrintPortal::Script printing;
    printing.how = c.print_how;
    portal.script("Print", printing);
    const size_t before = logged(c.logged);
    const size_t shown = toasts().size();
    print();
    ASSERT_TRUE(settle_until([&] { return logged(c.logged) == before + 1; })) << c.name;
    if (c.notice.empty()) {
      EXPECT_EQ(toasts().size(), shown) << c.name;
    } else {
      ASSERT_EQ(toasts().size(), shown + 1) << c.name;
      EXPECT_EQ(toasts().back(), c.notice) << c.name;
    }
  }
  // Every copy went, however its job ended.
  const fs::path work = folder / "work" / fmt::format("tab-{}", id);
  size_t copies = 0;
  if (fs::exists(work))
    for (const auto& e : fs::directory_iterator(work)) copies += e.path().extension() == ".pdf";
  EXPECT_EQ(copies, 0u);
#endif
}

}  // namespace
}  // namespace orv_zivu::export_test
