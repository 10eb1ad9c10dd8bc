// Internal to the layer's sources: the JSON helpers shared by the scene dump and the inspection
// dump, so that bounds, colours, edges and corners read the same in both (schema in inspect.md).
#pragma once

#include <orv_gui/layout/layout_geometry.hpp>
#include <orv_gui/scene/scene.hpp>
#include <orv_gui/style/style.hpp>

#include <nlohmann/json.hpp>

#include <cmath>

namespace orv_gui {

// Keys keep the order they were written in, so dumps compare as text.
using Json = nlohmann::ordered_json;

// Numbers rounded to 1/100 px so that float noise does not change a dump.
inline double json_num(float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; }

inline Json bounds_json(const Bounds& b) {
  return Json::array({json_num(b.origin.x), json_num(b.origin.y), json_num(b.size.width), json_num(b.size.height)});
}
// "#rrggbbaa", the colour as painted.
inline Json color_json(const Hsla& c) {
  Rgba8 p = to_rgba8(c);
  char buf[10];
  static const char* hex = "0123456789abcdef";
  uint8_t v[4] = {p.r, p.g, p.b, p.a};
  buf[0] = '#';
  for (int i = 0; i < 4; ++i) {
    buf[1 + 2 * i] = hex[v[i] >> 4];
    buf[2 + 2 * i] = hex[v[i] & 15];
  }
  buf[9] = 0;
  return std::string(buf);
}
// [top, right, bottom, left]
template <typename T>
Json edges_json(const Edges<T>& e) {
  return Json::array({json_num(e.top), json_num(e.right), json_num(e.bottom), json_num(e.left)});
}
// [top_left, top_right, bottom_right, bottom_left]
template <typename T>
Json corners_json(const Corners<T>& c) {
  return Json::array({json_num(c.top_left), json_num(c.top_right), json_num(c.bottom_right), json_num(c.bottom_left)});
}

}  // namespace orv_gui
