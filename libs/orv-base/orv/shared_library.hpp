// Libraries opened at their first use instead of with the program: the library is opened by its
// soname and its entry points bound by name, and a missing library or name is one clear error.
#pragma once

#include <orv/result.hpp>

#include <string>
#include <string_view>

namespace orv {

class SharedLibrary {
 public:
  // `what` names the library for people ("the SVG library"); the error holds the loader's reason.
  static Result<SharedLibrary> open(const char* soname, std::string_view what);

  // Points `slot` at the entry `name` (of the library or of what it loaded); a missing one leaves
  // the slot empty and is reported by `bound`.
  template <typename F>
  void bind(F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(find(name));
  }
  // Fails naming the first entry that was not found.
  Result<void> bound() const;

  const std::string& soname() const { return soname_; }

  // The table of entries `T` of a library opened at its first use, bound by `bind(lib, table)`
  // once for the whole run; a library or entry that is missing is the same error every time.
  template <typename T, typename Bind>
  static Result<const T*> bound_once(const char* soname, std::string_view what, Bind bind) {
    static const Result<T> table = [&]() -> Result<T> {
      auto lib = open(soname, what);
      if (!lib) return fail(lib.error());
      T entries{};
      bind(*lib, entries);
      if (auto all = lib->bound(); !all) return fail(all.error());
      return entries;
    }();
    if (!table) return fail(table.error());
    return &*table;
  }

 private:
  SharedLibrary(void* handle, std::string soname, std::string what)
      : handle_(handle), soname_(std::move(soname)), what_(std::move(what)) {}
  void* find(const char* name);

  // Never closed: the bound entries point into it for the rest of the run.
  void* handle_;
  std::string soname_;
  std::string what_;
  std::string missing_;
};

}  // namespace orv
