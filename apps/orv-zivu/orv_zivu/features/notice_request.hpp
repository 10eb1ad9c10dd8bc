// A notice a feature asks the window to show: its kind, its catalogue key and the values of the
// key's placeholders. The window passes it to the suite's notice function.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orv_zivu::features {

enum class NoticeKind { Information = 0, Success = 1, Warning = 2, Error = 3 };

struct NoticeRequest {
  NoticeKind kind = NoticeKind::Information;
  std::string key;
  std::vector<std::pair<std::string, std::string>> args;
  bool operator==(const NoticeRequest&) const = default;
};

}  // namespace orv_zivu::features
