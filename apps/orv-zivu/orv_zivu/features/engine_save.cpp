#include <orv_zivu/features/engine_save.hpp>

#include <orv/file_io.hpp>
#include <orv/log.hpp>

#include <fmt/core.h>

namespace orv_zivu::features {

orv::Result<std::string> save_through_engine(SharedText& shared, const std::filesystem::path& folder,
                                             std::string_view format) {
  const std::filesystem::path scratch = folder / fmt::format("save.{}", format);
  ORV_TRY(Engine::write_text(shared, scratch, format));
  auto bytes = orv::read_file(scratch);
  // The read error is the system's alone: the scratch file's path goes in front.
  if (!bytes) return orv::fail(std::move(bytes.error()).context(scratch.string()));
  orv::log_info(kEngineSaveTarget, "office: the kernel wrote {} bytes of {}", bytes->size(), format);
  return std::move(*bytes);
}

}  // namespace orv_zivu::features
