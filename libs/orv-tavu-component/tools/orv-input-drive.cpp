// orv-input-drive: plays a script of keys, typed text, pastes, input-method steps, pointer presses
// and clock steps into one text field in the framework's test mode, and prints the transcript:
// the text with its caret and selection marks, the field's events and its log lines.
//   orv-input-drive [--echo] [--log info|debug] SCRIPT     (SCRIPT "-" reads standard input)
// The steps are described in orv_tavu_component/forms/text/input_script.hpp.
#include <orv_tavu_component/forms/text/input_script.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  orv_tavu_component::forms::text::ScriptOptions options;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--echo") options.echo = true;
    else if (a == "--log" && i + 1 < argc) options.log_level = argv[++i];
    else if (path.empty()) path = std::string(a);
    else path.clear(), i = argc;
  }
  if (path.empty()) {
    std::fprintf(stderr, "usage: orv-input-drive [--echo] [--log info|debug] SCRIPT\n");
    return 2;
  }
  std::string script;
  if (path == "-") {
    script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "orv-input-drive: cannot read %s\n", path.c_str());
      return 2;
    }
    std::ostringstream all;
    all << in.rdbuf();
    script = all.str();
  }
  auto out = orv_tavu_component::forms::text::run_input_script(script, options);
  if (!out) {
    std::fprintf(stderr, "orv-input-drive: %s\n", out.error().text().c_str());
    return 1;
  }
  for (const std::string& line : *out) std::printf("%s\n", line.c_str());
  return 0;
}
