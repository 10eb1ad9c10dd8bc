// The script probe over a test window, for the probe's tests: a script run on the application's
// loop to its end, and one line run off the loop against the window's target.
#pragma once

#include "../support/element_fixture.hpp"

#include <orv_gui/window/window_script.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace orv_gui::testing {

struct ScriptFixture : ElementFixture {
  orv::Result<void> run(std::string_view text) {
    auto script = parse_script(text);
    EXPECT_TRUE(script) << script.error().text();
    if (!script) return orv::fail(std::move(script).error());
    std::optional<orv::Result<void>> end;
    run_window_script(*window, *script, [&](orv::Result<void> r, App&) { end = std::move(r); });
    cx.drain_until_idle();
    EXPECT_TRUE(end.has_value()) << "the script ended";
    return end.value_or(orv::fail(orv::ErrorKind::Other, "no end"));
  }

  // What one line says when it fails off the loop, where a wait looks once; empty when it passes.
  std::string failure_off_loop(std::string_view line) {
    auto script = parse_script(line);
    EXPECT_TRUE(script) << line;
    if (!script) return script.error().text();
    WindowScriptTarget target(*window, &cx);
    auto r = run_script(*script, target);
    return r ? std::string() : r.error().text();
  }
};

}  // namespace orv_gui::testing
