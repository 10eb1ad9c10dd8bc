// Start-up steps whose subsystem is not in the tree yet say so in the log, in their place.
#pragma once

#include <string_view>

namespace orv_ui {

// "run: {step} is not built yet" (info, target orv_ui::run).
void not_built(std::string_view step);

}  // namespace orv_ui
