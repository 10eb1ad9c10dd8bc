/*
 * Holds the process-wide test overrides in function-local statics, which the setters replace and
 * the query functions read; an unset one leaves normal behaviour in place.
 */
#include <orv_files/testing.hpp>

namespace orv_files::testing {
namespace {

FaultHook& hook() {
  static FaultHook h;
  return h;
}
NameSource& names() {
  static NameSource s;
  return s;
}
std::optional<std::int64_t>& fs_type() {
  static std::optional<std::int64_t> t;
  return t;
}

}  // namespace

void set_fault_hook(FaultHook h) { hook() = std::move(h); }
void clear_fault_hook() { hook() = nullptr; }
void set_temp_name_source(NameSource source) { names() = std::move(source); }
void set_fs_type(std::optional<std::int64_t> type) { fs_type() = type; }

// Calling an empty std::function throws, so the hook is tested first.
int fault_at(Step step) { return hook() ? hook()(step) : 0; }

std::optional<std::string> next_temp_name() {
  if (!names()) return std::nullopt;
  return names()();
}

std::optional<std::int64_t> fs_type_override() { return fs_type(); }

}  // namespace orv_files::testing
