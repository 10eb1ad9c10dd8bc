// Window-manager operations of windows that draw their own decorations: decorations and tiling,
// the client inset, interactive move and resize, minimise, zoom, activation, close requests and
// the character palette. The platform implements WindowOps; tests install RecordingWindowOps.
//
// Qt reports neither per-edge tiling nor the offered controls: a maximised or full-screen window
// counts as tiled on all four edges, any other as untiled, and all three controls count as
// offered. Interactive move and resize must be started while the press or move is handled (the
// window system wants the pointer's serial), never from a later task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_gui {

class App;
class Window;
enum class WindowMode : uint8_t;
enum class CursorStyle : uint8_t;
struct Point;
struct Size;

enum class ResizeEdge : uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };
std::string_view resize_edge_name(ResizeEdge e);  // "Top", "TopRight", …

struct Tiling {
  bool top = false, left = false, right = false, bottom = false;
  bool operator==(const Tiling&) const = default;
};

struct Decorations {
  bool client_drawn = false;  // false: the window system draws them, with no inset
  Tiling tiling;              // client-drawn only
  bool operator==(const Decorations&) const = default;
};

struct WindowControls {
  bool minimize = true, maximize = true, fullscreen = true;
  bool operator==(const WindowControls&) const = default;
};

// The edge whose resize band holds `p` in a window of `size` with bands `band` wide; every
// comparison is strict, and a corner wins over its two edges. A tiled edge has no band, so a press
// there reaches the content (a maximised window's close control, say).
std::optional<ResizeEdge> resize_edge_at(Point p, Size size, float band, Tiling tiled = {});
// The resize cursor an edge shows.
CursorStyle resize_cursor(ResizeEdge e);

// The tiling rule for a window mode.
Tiling tiling_for_mode(WindowMode mode);
Decorations decorations_for(bool client_drawn, WindowMode mode);

class WindowOps {
 public:
  virtual ~WindowOps() = default;
  virtual void start_move() = 0;
  virtual void start_resize(ResizeEdge edge) = 0;
  virtual void minimize() = 0;
  virtual void zoom() = 0;  // maximise, or restore a maximised window
  virtual void activate() = 0;
  // The shadow margin around drawn content; never set with server decorations.
  virtual void set_client_inset(float px) = 0;
  virtual void show_character_palette() = 0;
  virtual WindowControls controls() const { return WindowControls{}; }
};

// The recording fake: every call, in order ("start_move", "start_resize TopLeft", "minimize",
// "zoom", "activate", "inset 10", "character_palette").
class RecordingWindowOps : public WindowOps {
 public:
  void start_move() override { calls.push_back("start_move"); }
  void start_resize(ResizeEdge e) override { calls.push_back("start_resize " + std::string(resize_edge_name(e))); }
  void minimize() override { calls.push_back("minimize"); }
  void zoom() override { calls.push_back("zoom"); }
  void activate() override { calls.push_back("activate"); }
  void set_client_inset(float px) override;
  void show_character_palette() override { calls.push_back("character_palette"); }
  WindowControls controls() const override { return offered; }

  std::vector<std::string> calls;
  WindowControls offered;
};

// The should-close route: a desktop close (the window manager's button or key) asks the hook,
// and only a yes closes the window. Without a hook the window closes.
class CloseRoute {
 public:
  using Hook = std::function<bool(Window&, App&)>;
  void set(Hook h) { hook_ = std::move(h); }
  bool has_hook() const { return static_cast<bool>(hook_); }
  // True when the window may close now.
  bool ask(Window& w, App& cx) const { return !hook_ || hook_(w, cx); }

 private:
  Hook hook_;
};

}  // namespace orv_gui
