// What most files of the libraries below the framework read: the standard headers, fmt and the
// error and log types of orv-base, parsed once into a precompiled header (orv_library_pch).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/core.h>
#include <tl/expected.hpp>

#include <orv/error.hpp>
#include <orv/log.hpp>
#include <orv/result.hpp>
