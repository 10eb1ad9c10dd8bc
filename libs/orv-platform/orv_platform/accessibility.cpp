/*
 * Settles whether motion is reduced by asking its sources in a fixed order and stopping at the
 * first that answers: the environment flag, the caller's setting, then the desktop through a
 * gsettings child process. A desktop that gives no usable answer leaves motion full.
 */
#include <orv_platform/accessibility.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>
#include <orv/process.hpp>
#include <orv/text.hpp>
#include <orv/utf8.hpp>

#include <optional>

namespace orv_platform {
namespace {

constexpr std::string_view kTarget = "orv_platform::accessibility";

std::optional<bool> desktop_answer() {
  auto out = orv::Command("gsettings").args({"get", "org.gnome.desktop.interface", "enable-animations"}).stderr_to(orv::Stdio::Null).output();
  if (!out) {
    orv::log_debug(kTarget, "accessibility: gsettings did not run: {}", out.error().text());
    return std::nullopt;
  }
  if (!out->status.success()) {
    orv::log_debug(kTarget, "accessibility: gsettings has no enable-animations key");
    return std::nullopt;
  }
  std::string text = orv::lossy_utf8(out->out);
  std::string_view word = orv::trim_white_space(text);
  // The key says whether animations are on, so the answer is turned round: "false" means reduce
  // motion. Any other word counts as no answer.
  if (word == "false") return true;
  if (word == "true") return false;
  return std::nullopt;
}

}  // namespace

bool reduce_motion_from_system(Motion setting) {
  if (auto forced = orv::env_flag("ORV_REDUCE_MOTION")) return *forced;
  if (setting == Motion::Reduce) return true;
  if (setting == Motion::Full) return false;
  if (auto answer = desktop_answer()) return *answer;
  orv::log_info(kTarget, "accessibility: no reduce-motion setting found, using full motion");
  return false;
}

}  // namespace orv_platform
