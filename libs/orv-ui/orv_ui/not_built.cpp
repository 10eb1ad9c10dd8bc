/*
 * Logs one info line for the step and returns, stopping nothing.
 */
#include <orv_ui/not_built.hpp>

#include <orv/log.hpp>

namespace orv_ui {

void not_built(std::string_view step) { orv::log_info("orv_ui::run", "run: {} is not built yet", step); }

}  // namespace orv_ui
