#include <orv_mermaid/graph_layout.hpp>

#include <orv_mermaid/layout_wire.hpp>

#include <orv/env.hpp>
#include <orv/process.hpp>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace orv_mermaid {

std::string curve_path(const std::vector<Point>& c) {
  if (c.empty()) return {};
  std::string d = "M" + num(c[0].x) + "," + num(c[0].y);
  for (std::size_t i = 1; i + 2 < c.size(); i += 3)
    d += " C" + num(c[i].x) + "," + num(c[i].y) + " " + num(c[i + 1].x) + "," + num(c[i + 1].y) + " " +
         num(c[i + 2].x) + "," + num(c[i + 2].y);
  return d;
}

namespace {

constexpr std::chrono::seconds kLayoutTimeLimit{20};
constexpr const char* kHelper = "orv-mermaid-layout";

// The helper named by ORV_MERMAID_LAYOUT, else the one beside the running program, else the
// one this library was built with.
std::string helper_program() {
  if (auto named = orv::env_var_text("ORV_MERMAID_LAYOUT"); named && !named->empty()) return *named;
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path beside = self.parent_path() / kHelper;
    if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
  }
  return ORV_MERMAID_LAYOUT_BUILT;
}

}  // namespace

// Graphviz runs in a helper program of its own for each layout: a crash, a stuck layout or the
// state Graphviz keeps between layouts stays out of the caller, and no thread of the caller is
// copied into a child that keeps running without exec.
orv::Result<LayoutOutput> run_layout(const LayoutInput& in) {
  std::string program = helper_program();
  auto done = orv::Command(program)
                  .input(wire::encode_input(in))
                  .stderr_to(orv::Stdio::Pipe)
                  .timeout(kLayoutTimeLimit)
                  .output();
  if (!done) {
    if (done.error().kind() == orv::ErrorKind::TimedOut)
      return orv::fail(orv::ErrorKind::TimedOut, "the graph layout took longer than {} seconds", kLayoutTimeLimit.count());
    return orv::fail(orv::ErrorKind::Other, "the graph layout did not start: {}", done.error().text());
  }
  if (done->status.signal != 0) return orv::fail(orv::ErrorKind::Other, "the graph layout crashed (signal {})", done->status.signal);
  if (done->status.code != 0) {
    std::string why = done->err;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return orv::fail(orv::ErrorKind::Other, "the graph layout failed ({}){}{}", done->status.text(), why.empty() ? "" : ": ", why);
  }
  return wire::decode_output(done->out);
}

}  // namespace orv_mermaid
