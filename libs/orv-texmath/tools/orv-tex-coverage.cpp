// orv-tex-coverage [--write]: tries every command of the peer's list (tests/data/peer-commands.tsv)
// and prints "N passed, M failed"; --write records the ones that lay out in
// tests/data/supported-commands.txt, the list the tests hold the engine to.
#include <orv_texmath/texmath.hpp>

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string dir = ORV_TEXMATH_TEST_DATA;
  std::ifstream in(dir + "/peer-commands.tsv");
  if (!in) {
    fmt::print(stderr, "orv-tex-coverage: cannot read {}/peer-commands.tsv\n", dir);
    return 1;
  }
  const bool write = argc > 1 && std::string(argv[1]) == "--write";
  const bool verbose = argc > 1 && std::string(argv[1]) == "--failed";
  std::vector<std::string> ok;
  int passed = 0, failed = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string name = line.substr(0, tab), tex = line.substr(tab + 1);
    orv_texmath::Settings s;
    s.display = tex.rfind("\\displaystyle ", 0) == 0;
    auto r = orv_texmath::typeset(tex, s);
    if (r) {
      ++passed;
      ok.push_back(line);
    } else {
      ++failed;
      if (verbose) fmt::print("{}\t{}\t{}\n", name, tex, r.error().message);
    }
  }
  if (write) {
    std::ofstream out(dir + "/supported-commands.txt");
    out << "# commands of peer-commands.tsv that lay out; written by orv-tex-coverage --write\n";
    for (const auto& l : ok) out << l << '\n';
  }
  fmt::print("{} passed, {} failed\n", passed, failed);
  return 0;
}
