// A test tool that uses the system clipboard the way the editor does, for tests that run two
// processes on one display.
//   copy text TEXT | copy html HTML PLAIN | copy png FILE
//       copies through the platform's clipboard door, prints "copied" (or "failed: ..."), and
//       keeps serving the clipboard until its standard input closes.
//   read html | read text | read picture
//       prints what the clipboard holds: "html <html>", "text <text>",
//       "picture <w>x<h> r,g,b,a r,g,b,a ..." or "none", and exits.
#include <orv_ui/clipboard_bridge.hpp>

#include <orv_platform/clipboard.hpp>

#include <orv_gui/input/clipboard.hpp>
#include <orv_gui/runtime/application.hpp>
#include <orv_gui/runtime/detail/app_state.hpp>
#include <orv_gui/window/window.hpp>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr, "usage: orv-ui-clipboard-probe copy text|html|png ARGS | read html|text|picture\n");
  return 2;
}

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

orv::Result<orv_platform::ClipboardContent> content_of(const std::vector<std::string>& args) {
  if (args[0] == "text" && args.size() == 2) return orv_platform::ClipboardText{args[1]};
  if (args[0] == "html" && args.size() == 3) return orv_platform::ClipboardHtml{args[1], args[2]};
  if (args[0] == "png" && args.size() == 2) {
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return orv::fail(orv::ErrorKind::NotFound, "cannot read {}", args[1]);
    return orv_platform::ClipboardPng{std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
  }
  return orv::fail(orv::ErrorKind::InvalidInput, "a copy of {} takes other arguments", args[0]);
}

std::string describe(const std::string& what, const orv_gui::ClipboardItem& item) {
  if (what == "text") return item.text ? "text " + *item.text : "none";
  if (!item.picture) return "none";
  auto image = orv_platform::decode_png_rgba(item.picture->bytes);
  if (!image) return "picture that does not decode: " + image.error().text();
  std::string line = fmt::format("picture {}x{}", image->width, image->height);
  for (size_t i = 0; i + 3 < image->rgba.size(); i += 4)
    line += fmt::format(" {},{},{},{}", image->rgba[i], image->rgba[i + 1], image->rgba[i + 2], image->rgba[i + 3]);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || (args[0] != "copy" && args[0] != "read")) return usage();
  bool copy = args[0] == "copy";
  std::vector<std::string> rest(args.begin() + 1, args.end());
  int status = 0;
  std::thread stdin_watch;

  orv_gui::Application application(orv_gui::desktop_platform());
  auto scheduler = application.state()->scheduler;
  application.run([&](orv_gui::App& cx) {
    orv_ui::install_clipboard_bridge(scheduler);
    if (!copy) {
      if (rest[0] == "html") {
        auto html = orv_platform::clipboard_read_html();
        if (!html) say("failed: " + html.error().text()), status = 1;
        else say(*html ? "html " + **html : "none");
      } else {
        auto item = orv_gui::platform_clipboard()->read();
        if (!item) say("failed: " + item.error().text()), status = 1;
        else say(describe(rest[0], *item));
      }
      cx.quit();
      return;
    }
    auto content = content_of(rest);
    auto copied = content ? orv_platform::clipboard_copy(*content) : orv::Result<>(orv::fail(content.error()));
    if (!copied) {
      say("failed: " + copied.error().text());
      status = 1;
      cx.quit();
      return;
    }
    say("copied");
    // The clipboard's owner must stay to answer other programs; the test says when to go.
    stdin_watch = std::thread([scheduler, &cx] {
      for (int c; (c = std::getchar()) != EOF;) {
      }
      scheduler->post([&cx] { cx.quit(); });
    });
  });
  if (stdin_watch.joinable()) stdin_watch.join();
  orv_platform::reset_clipboard_for_tests();
  return status;
}
