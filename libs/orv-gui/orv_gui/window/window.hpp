// Windows: options, the frame pipeline, refresh and animation frames, bounds, appearance and
// activation observers, the inactive-window frame interval, and the test window.
//
// A window opened on the Qt platform gets a native surface drawn by the OpenGL path (QOpenGLWindow
// with QPainter), or by the raster path where OpenGL could only be software; chosen once, logged as
// "gui: window {} draws with {}". ORV_GUI_RENDERER=gl forces OpenGL, a missing context being an
// error, and ORV_GUI_RENDERER=raster forces the raster path. On the windowless platform (tests,
// probes) the window has no surface: it is a test window, drawn through the same pipeline into the
// raster path whenever it is dirty and the queue runs, on the application's (virtual) clock.
#pragma once

#include <orv_gui/runtime/app.hpp>
#include <orv_gui/input/dispatch.hpp>
#include <orv_gui/window/frame.hpp>
#include <orv_gui/scene/damage.hpp>
#include <orv_gui/scene/image_atlas.hpp>
#include <orv_gui/scene/paint.hpp>
#include <orv_gui/runtime/subscription.hpp>
#include <orv_gui/elements/view.hpp>
#include <orv_gui/window/window_handle.hpp>
#include <orv_gui/window/window_ops.hpp>

#include <orv/result.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orv_gui {

enum class WindowMode : uint8_t { Windowed, Maximized, Fullscreen };
enum class Renderer : uint8_t { OpenGL, Raster };

// Where a window is: the mode and the rectangle, in the coordinates of the display bounds.
struct WindowPlace {
  WindowMode mode = WindowMode::Windowed;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};

struct WindowOptions {
  WindowMode mode = WindowMode::Windowed;
  std::optional<Bounds> bounds;  // none: `size` centred on the primary display
  Size size{1100, 720};
  std::optional<Size> min_size;
  std::string title;
  std::string app_id;            // Wayland app_id, X11 WM_CLASS
  bool client_decorations = false;
  bool focus_on_open = true;
  // Frames of an inactive window come at most this often; none: no throttling.
  std::optional<Duration> inactive_frame_interval = std::chrono::milliseconds(250);
  bool movable = true, resizable = true, minimizable = true;
  float scale = 1;  // test windows: the scale factor (a native window takes its screen's)
};

namespace detail {
class WindowSurface;
struct WindowObserver;
}

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  WindowId id() const { return id_; }
  AnyWindowHandle handle() const;

  // --- queries ---
  Size viewport_size() const;
  WindowPlace place() const;
  float rem_size() const { return rem_; }
  void set_rem_size(float px);
  float scale_factor() const;
  Point mouse_position() const { return mouse_; }
  bool is_active() const { return active_; }
  bool is_maximized() const { return place().mode == WindowMode::Maximized; }
  Appearance appearance() const { return appearance_; }
  Renderer renderer() const { return renderer_; }
  bool is_test_window() const { return surface_ == nullptr; }
  const std::string& title() const { return options_.title; }
  const WindowOptions& options() const { return options_; }

  // --- operations ---
  void set_title(std::string title);
  void activate();
  void minimize();
  void zoom();  // maximise, or restore a maximised window
  // Closes the window: its view and observers drop, the registry forgets it.
  void remove();

  // --- window-manager operations (a test window records them in its RecordingWindowOps) ---
  // Interactive move and resize: call them while the press or move is being handled.
  void start_move();
  void start_resize(ResizeEdge edge);
  // The shadow margin around client-drawn content; ignored with server decorations.
  void set_client_inset(float px);
  float client_inset() const { return client_inset_; }
  Decorations decorations() const;
  WindowControls controls() const;
  void show_character_palette();
  // The should-close hook: a desktop close (the window manager's button or key) asks it, and only
  // a yes closes the window; with no hook the window closes. Replaces an earlier hook.
  void set_should_close(CloseRoute::Hook hook) { close_route_.set(std::move(hook)); }
  const CloseRoute& close_route() const { return close_route_; }
  // The desktop asks the window to close; true when it did.
  bool request_close();
  // What carries out the operations: the native surface, or the recording fake of a test window.
  WindowOps& window_ops() { return *ops_; }
  // Tests: another fake in place of the recording one (null puts a fresh recording one back).
  void set_window_ops(std::unique_ptr<WindowOps> ops);
  // The recording fake in use, or null (a native window, or another fake installed).
  RecordingWindowOps* recorded_ops() const { return dynamic_cast<RecordingWindowOps*>(ops_); }
  // Draws a new frame soon; an inactive window waits out its frame interval.
  void refresh();
  // Another frame after this one (animations); on a virtual clock at most one per clock value.
  void request_animation_frame();

  // --- content ---
  void set_root_view(AnyView view) { root_ = std::move(view); refresh(); }
  const std::optional<AnyView>& root_view() const { return root_; }
  void set_frame_source(FrameSource source) { source_ = std::move(source); refresh(); }

  // --- input ---
  WindowInput& input() { return input_; }
  const WindowInput& input() const { return input_; }
  // Adds the program's listeners to each frame's dispatch tree, under its root, after the nodes
  // of the element tree's hitboxes; the frame's records give the laid-out bounds of ids.
  using DispatchBuilder = std::function<void(DispatchTree&, WindowInput&, const Frame&, App&)>;
  void set_dispatch_builder(DispatchBuilder f) { dispatch_builder_ = std::move(f); refresh(); }
  // Events from the platform (or a test): dispatched through the input, the focus events it
  // queued delivered, and a new frame drawn for what the listeners changed. Keys return whether
  // something took them.
  bool dispatch_key_down(const KeyEvent& e);
  bool dispatch_key_up(const KeyEvent& e);
  void dispatch_mouse_down(const MouseDownEvent& e);
  void dispatch_mouse_up(const MouseUpEvent& e);
  void dispatch_mouse_move(const MouseMoveEvent& e);
  void dispatch_scroll(const ScrollEvent& e);
  // Files dropped from outside: the nearest file-drop listener under the position hears them.
  void dispatch_file_drop(const FileDropEvent& e);
  // Along the window's focus path "exactly as a key binding would"; true when something handled it.
  bool dispatch_action(const Action& a);
  // The registered action of this name, built from `json`: "no action named {name}" otherwise.
  orv::Result<bool> dispatch_action(std::string_view name, std::string_view json = "null");
  // Types the keystroke at the window's next frame, as if the user had: key down, then key up.
  void dispatch_keystroke(Keystroke k);

  // --- the platform's input method (tests and probes) ---
  // `e` as the desktop's input method sends it: a real input-method event of the backend (the
  // preedit underlined, its selected clause highlighted, its cursor, the commit string with its
  // replacement around the caret), sent to a native window as the desktop delivers one, and on a
  // test window down the same road from the backend's event onwards. A frame the window still owes
  // is drawn first, so the handler is the one it shows. Errors: "no focused text input".
  orv::Result<void> send_platform_ime(const ImeEvent& e);
  // The backend's query of the focused handler (enabled, surrounding text, cursor, anchor, cursor
  // rectangle, hints) as the input method reads it back; input is off without a focused handler.
  // `hidden_text` is read from the hints: hidden, sensitive and without prediction.
  ImeQuery query_platform_ime();

  // --- callbacks and observers ---
  // After the window's first frame has been presented (at once when it already was).
  void on_first_frame(std::move_only_function<void(Window&, App&)> f);
  // Once, after the next frame is drawn.
  void on_next_frame(std::move_only_function<void(Window&, App&)> f);
  // Each reported change of bounds or mode, the first placement included.
  Subscription observe_bounds(std::function<void(const WindowPlace&, Window&, App&)> f);
  Subscription observe_appearance(std::function<void(Appearance, Window&, App&)> f);
  // Each time the window becomes active.
  Subscription observe_activation(std::function<void(Window&, App&)> f);

  // --- the last frame ---
  const Frame& last_frame() const { return frame_; }
  uint64_t frames_drawn() const { return frame_.number; }
  bool is_dirty() const { return dirty_; }
  // Draws a frame now, dirty or not.
  void draw();
  // The last frame's scene in the raster path, at its scale factor (or `scale`), optionally only
  // the bounds of one element. The whole frame at its own scale is kept between calls, and only
  // the rows the frames since the last call changed are painted again.
  orv::Result<RgbaImage> render_image(std::optional<float> scale = std::nullopt,
                                      std::optional<Bounds> region = std::nullopt) const;
  // The rows the last frame changed against the frame before (all: the first frame, or one whose
  // size, scale, rem or appearance changed).
  const Damage& frame_damage() const { return frame_damage_; }
  // The bytes of the image render_image keeps.
  size_t kept_image_bytes() const { return kept_.bytes(); }
  // The images this window uploaded to paint its frames.
  ImageAtlas& image_atlas() const { return images_; }
  // Lets this window's uploaded form of `image` go at once (an image the application replaced
  // or no longer shows); an image the window never painted needs nothing. An error once the
  // window is closed.
  orv::Result<void> drop_image(const RgbaImage* image);
  // The inspection dump of the last frame (schema in inspect.md).
  std::string dump_json() const;

  // --- test-window controls (also reports from the native surface) ---
  void simulate_resize(Size size);
  void simulate_scale(float scale);
  void simulate_active(bool active);
  void simulate_appearance(Appearance a);
  void simulate_place(WindowPlace p);
  void simulate_mouse(Point p) { mouse_ = p; }
  // Decorations and tiling as the window system would report them (none: by the mode rule).
  void simulate_decorations(std::optional<Decorations> d);
  void simulate_controls(std::optional<WindowControls> c) { controls_override_ = c; }
  // The desktop's close request; true when the window closed.
  bool simulate_close_request() { return request_close(); }

  // Internal: the registry and the surface call these.
  Window(detail::AppState& app, WindowId id, WindowOptions options);
  void attach_surface(std::unique_ptr<detail::WindowSurface> surface, Renderer r);
  detail::WindowSurface* surface() const { return surface_.get(); }
  void presented();  // the surface showed frame_; first-frame callbacks run
  // The surface is about to paint before any frame was drawn: draws the first one now, so that
  // paint shows the content. False, drawing nothing, inside an update or with no content yet.
  bool draw_for_first_paint();
  App& app() const;

 private:
  void schedule_frame(bool animation);
  void notify_observers(int kind);
  void run_first_frame_callbacks();
  template <typename F>
  void with_input(F&& f);
  void arm_key_timeout();

  detail::AppState* app_;
  WindowId id_;
  WindowOptions options_;
  std::unique_ptr<detail::WindowSurface> surface_;
  Renderer renderer_ = Renderer::Raster;
  std::optional<AnyView> root_;
  FrameSource source_;
  WindowInput input_;
  DispatchBuilder dispatch_builder_;
  std::optional<Scheduler::TimerKey> key_timer_;
  Frame frame_;
  // Painting a frame, also into a shot of a const window, uploads its images.
  mutable ImageAtlas images_;
  SceneSignature signature_;  // of frame_.scene
  Damage frame_damage_;
  Appearance drawn_appearance_ = Appearance::Light;
  // What render_image keeps, and the rows changed since it last painted.
  mutable KeptRender kept_;
  mutable Damage kept_damage_;
  Size size_;
  float scale_ = 1;
  float rem_ = 16;
  Point mouse_;
  bool active_ = false;
  // Set when the window became active, until the event turn after: a press then activated it.
  bool activation_fresh_ = false;
  WindowOps* ops_ = nullptr;
  std::unique_ptr<WindowOps> own_ops_;
  bool ops_installed_ = false;
  float client_inset_ = 0;
  std::optional<Decorations> decorations_override_;
  std::optional<WindowControls> controls_override_;
  CloseRoute close_route_;
  Appearance appearance_ = Appearance::Light;
  WindowPlace place_;
  bool dirty_ = true;
  bool frame_posted_ = false;
  bool drawing_ = false;
  bool presented_once_ = false;
  bool removed_ = false;
  std::optional<Instant> last_frame_at_;
  std::optional<Scheduler::TimerKey> frame_timer_;
  std::vector<std::move_only_function<void(Window&, App&)>> first_frame_;
  std::vector<std::move_only_function<void(Window&, App&)>> next_frame_;
  std::vector<std::shared_ptr<detail::WindowObserver>> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens a window: `build` receives the new window and the context and returns its root view (an
// empty optional keeps the frame source). Fails with "the window did not open: {}" when the
// platform cannot make it (ORV_GUI_RENDERER=gl without OpenGL, say).
orv::Result<AnyWindowHandle> open_window(App& cx, WindowOptions options,
                                         std::function<std::optional<AnyView>(Window&, App&)> build);

// The open window with this id, or null; every open window in opening order.
Window* find_open_window(App& cx, WindowId id);
std::vector<Window*> open_windows(App& cx);

// The platform of real windows on X11 or Wayland (Qt's event loop runs the scheduler). On Qt's
// offscreen platform its windows draw with the raster path.
std::unique_ptr<Platform> desktop_platform();

// The renderer ORV_GUI_RENDERER asks for: none when unset or "auto"; an unknown value is an error.
orv::Result<std::optional<Renderer>> renderer_from_env();
std::string_view renderer_name(Renderer r);  // "OpenGL" or "raster"

}  // namespace orv_gui
