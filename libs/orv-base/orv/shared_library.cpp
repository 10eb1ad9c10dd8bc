/*
 * Wraps dlopen and dlsym: open loads the library, each bind looks up one name through find, and
 * bound, asked after the binds, turns a recorded miss into an error.
 */
#include <orv/shared_library.hpp>

#include <dlfcn.h>

namespace orv {

Result<SharedLibrary> SharedLibrary::open(const char* soname, std::string_view what) {
  // Local: the program's own lookups never land in it by chance.
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return fail(ErrorKind::NotFound, "{} did not load: {}", what, why ? why : soname);
  }
  return SharedLibrary(handle, soname, std::string(what));
}

void* SharedLibrary::find(const char* name) {
  void* entry = ::dlsym(handle_, name);
  // Only the first miss is kept; later ones do not replace it.
  if (!entry && missing_.empty()) missing_ = name;
  return entry;
}

Result<void> SharedLibrary::bound() const {
  if (!missing_.empty()) return fail(ErrorKind::NotFound, "{} {} has no {}", what_, soname_, missing_);
  return {};
}

}  // namespace orv
