// A table of command cases: a text with caret or selection marks, a command line, the marked text
// after it and the outcome code; a refused command must leave the text as it was.
#pragma once

#include <orv_tavu_component/documents/document/drive.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::document::testing {

struct CommandCase {
  std::string before;
  std::string command;
  std::string after;  // for a refusal: empty, the text stays
  uint8_t code = kDone;
};

inline void run_command_cases(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command + " on \"" + c.before + "\"");
    auto command = parse_command(c.command);
    ASSERT_TRUE(command.has_value());
    CommandDriver driver(parse_marked(c.before));
    uint8_t code = driver.run(*command);
    EXPECT_EQ(static_cast<int>(code), static_cast<int>(c.code));
    std::string want = c.code == kDone ? c.after : render_marked(parse_marked(c.before));
    EXPECT_EQ(render_marked(driver.now()), want);
  }
}

inline constexpr uint8_t code_of(Refusal r) { return static_cast<uint8_t>(r); }

}  // namespace orv_tavu_component::documents::document::testing
