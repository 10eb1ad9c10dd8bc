#!/usr/bin/env python3
"""Writes the IconName enumeration (icons/icon_name.hpp and .cpp) from icon-names.txt.

Run on demand after the icon list changes: python3 tools/gen/icon_name.py
"""
import pathlib

here = pathlib.Path(__file__).resolve().parent
names = [n.strip() for n in (here / "icon-names.txt").read_text().splitlines() if n.strip()]
assert names == sorted(names, key=lambda n: n.encode()), "icon-names.txt must be sorted by bytes"
out = here.parent.parent / "orv_tavu_component" / "icons"


def camel(name: str) -> str:
    return "".join(part[:1].upper() + part[1:] for part in name.split("-"))


enumerators = "\n".join(f"  {camel(n)}," for n in names)
(out / "icon_name.hpp").write_text(f"""// `IconName`: the library's {len(names)} icons in byte order of their names, one 16-bit value each;
// the value after the last icon (`IconName::None`) stands for no icon. Written by
// tools/gen/icon_name.py from tools/gen/icon-names.txt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv_tavu_component::icons {{

enum class IconName : std::uint16_t {{
{enumerators}
  None,
}};

inline constexpr std::uint16_t icon_count = static_cast<std::uint16_t>(IconName::None);

// The bare name ("zoom-out"); the no-icon value is a broken rule and stops the program.
std::string_view icon_name(IconName icon);
// The embedded asset path of the icon's picture, "icons/" + name + ".svg".
std::string icon_path(IconName icon);
// The icon of a bare name, or none.
std::optional<IconName> icon_from_name(std::string_view name);

}}  // namespace orv_tavu_component::icons
""")
quoted = "\n".join(f'    "{n}",' for n in names)
(out / "icon_name.cpp").write_text(f"""// Written by tools/gen/icon_name.py from tools/gen/icon-names.txt.
#include <orv_tavu_component/icons/icon_name.hpp>

#include <orv/stop.hpp>

#include <algorithm>
#include <array>

namespace orv_tavu_component::icons {{
namespace {{

constexpr std::array<std::string_view, icon_count> names = {{
{quoted}
}};

}}  // namespace

std::string_view icon_name(IconName icon) {{
  const auto i = static_cast<std::uint16_t>(icon);
  if (i >= icon_count) orv::stop("the no-icon value has no name");
  return names[i];
}}

std::string icon_path(IconName icon) {{
  std::string path = "icons/";
  path += icon_name(icon);
  path += ".svg";
  return path;
}}

std::optional<IconName> icon_from_name(std::string_view name) {{
  auto it = std::lower_bound(names.begin(), names.end(), name);
  if (it == names.end() || *it != name) return std::nullopt;
  return static_cast<IconName>(it - names.begin());
}}

}}  // namespace orv_tavu_component::icons
""")
