#include <orv_gui/window/window.hpp>
#include <orv_gui/input/synthetic_input.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv/log.hpp>
#include <orv/stop.hpp>

#include <algorithm>

namespace orv_gui {

void detail_forget_window(App& cx, WindowId id);

namespace detail {
struct WindowObserver : Handler {
  int kind = 0;  // 0 bounds, 1 appearance, 2 activation
  std::function<void(const WindowPlace&, Window&, App&)> bounds;
  std::function<void(Appearance, Window&, App&)> appearance;
  std::function<void(Window&, App&)> activation;
};
}  // namespace detail

Window::Window(detail::AppState& app, WindowId id, WindowOptions options)
    : app_(&app), id_(id), options_(std::move(options)) {
  size_ = options_.bounds ? options_.bounds->size : options_.size;
  if (options_.min_size) {
    size_.width = std::max(size_.width, options_.min_size->width);
    size_.height = std::max(size_.height, options_.min_size->height);
  }
  scale_ = options_.scale > 0 ? options_.scale : 1;
  place_ = {options_.mode, options_.bounds ? options_.bounds->origin.x : 0,
            options_.bounds ? options_.bounds->origin.y : 0, size_.width, size_.height};
  active_ = options_.focus_on_open;
  appearance_ = app.desktop_appearance;
  own_ops_ = std::make_unique<RecordingWindowOps>();
  ops_ = own_ops_.get();
}

Window::~Window() {
  *alive_ = false;
  if (frame_timer_) app_->scheduler->cancel_timer(*frame_timer_);
  if (key_timer_) app_->scheduler->cancel_timer(*key_timer_);
}

App& Window::app() const { return *app_->app; }

AnyWindowHandle Window::handle() const {
  if (root_) return AnyWindowHandle(id_, root_->entity().entity_type());
  return AnyWindowHandle(id_, typeid(void));
}

void Window::attach_surface(std::unique_ptr<detail::WindowSurface> surface, Renderer r) {
  surface_ = std::move(surface);
  renderer_ = surface_ ? r : Renderer::Raster;
  if (surface_ && !ops_installed_) ops_ = surface_.get();
}

void Window::set_window_ops(std::unique_ptr<WindowOps> ops) {
  ops_installed_ = ops != nullptr;
  own_ops_ = ops ? std::move(ops) : std::make_unique<RecordingWindowOps>();
  ops_ = own_ops_.get();
  if (!ops_installed_ && surface_) ops_ = surface_.get();
}

Size Window::viewport_size() const { return size_; }
WindowPlace Window::place() const { return place_; }
float Window::scale_factor() const { return scale_; }

void Window::set_rem_size(float px) {
  if (px == rem_) return;
  rem_ = px;
  refresh();
}

void Window::set_title(std::string title) {
  options_.title = std::move(title);
  if (surface_) surface_->set_title(options_.title);
}

// A test window also does what the window system would have done, so that its state follows.
void Window::activate() {
  if (removed_) return;
  ops_->activate();
  if (!surface_) simulate_active(true);
}
void Window::minimize() {
  if (removed_) return;
  ops_->minimize();
}
void Window::zoom() {
  if (removed_) return;
  ops_->zoom();
  if (!surface_) {
    WindowPlace p = place_;
    p.mode = place_.mode == WindowMode::Maximized ? WindowMode::Windowed : WindowMode::Maximized;
    simulate_place(p);
  }
}

void Window::start_move() {
  if (!removed_) ops_->start_move();
}
void Window::start_resize(ResizeEdge edge) {
  if (!removed_) ops_->start_resize(edge);
}
void Window::show_character_palette() {
  if (!removed_) ops_->show_character_palette();
}

// Renders ask for the inset every frame; the window system hears only a change.
void Window::set_client_inset(float px) {
  if (removed_ || !decorations().client_drawn || px == client_inset_) return;
  client_inset_ = px;
  ops_->set_client_inset(px);
}

Decorations Window::decorations() const {
  if (decorations_override_) return *decorations_override_;
  return decorations_for(options_.client_decorations, place_.mode);
}

WindowControls Window::controls() const { return controls_override_ ? *controls_override_ : ops_->controls(); }

void Window::simulate_decorations(std::optional<Decorations> d) {
  if (d == decorations_override_) return;
  decorations_override_ = d;
  refresh();
}

bool Window::request_close() {
  if (removed_) return false;
  bool may = true;
  if (close_route_.has_hook()) app().update([&](App& c) { may = close_route_.ask(*this, c); });
  if (may) remove();
  return removed_;
}

void Window::remove() {
  if (removed_) return;
  removed_ = true;
  if (frame_timer_) {
    app_->scheduler->cancel_timer(*frame_timer_);
    frame_timer_.reset();
  }
  // The Qt window deletes itself once closed.
  ops_ = own_ops_.get();
  if (surface_) surface_.release()->close();
  root_.reset();
  observers_.clear();
  detail_forget_window(app(), id_);
}

namespace {
// Refreshes asked for on the foreground thread, by any window: whether a frame asked for another
// at once, where a frame already posted hides it.
uint64_t refreshes_asked = 0;
}  // namespace

void Window::refresh() {
  dirty_ = true;
  ++refreshes_asked;
  schedule_frame(false);
}

void Window::request_animation_frame() {
  dirty_ = true;
  schedule_frame(true);
}

// Frames run as posted work, so that a burst of notifies draws once. An inactive window waits out
// its interval after the last frame. Animation frames come at most every 16 ms of the framework
// clock, so a virtual clock that does not move draws a running animation once and tests park.
constexpr Duration kAnimationFrame = std::chrono::milliseconds(16);

void Window::schedule_frame(bool animation) {
  if (removed_ || frame_posted_ || frame_timer_) return;
  Scheduler& s = *app_->scheduler;
  std::optional<Instant> at;
  if (!active_ && options_.inactive_frame_interval && last_frame_at_) {
    Instant earliest = *last_frame_at_ + *options_.inactive_frame_interval;
    if (earliest > s.now()) at = earliest;
  }
  if (!at && animation && last_frame_at_ && *last_frame_at_ + kAnimationFrame > s.now())
    at = *last_frame_at_ + kAnimationFrame;
  std::weak_ptr<bool> alive = alive_;
  if (at) {
    frame_timer_ = s.add_timer(*at, [this, alive] {
      if (alive.expired()) return;
      frame_timer_.reset();
      if (dirty_) draw();
    });
    return;
  }
  frame_posted_ = true;
  s.post([this, alive] {
    if (alive.expired()) return;
    frame_posted_ = false;
    if (dirty_ && !removed_) draw();
  });
}

void Window::draw() {
  ORV_ASSERT(!drawing_, "a window was drawn from inside its own frame");
  if (removed_) return;
  drawing_ = true;
  dirty_ = false;
  last_frame_at_ = app_->scheduler->now();
  App& cx = app();
  Frame next;
  next.number = frame_.number + 1;
  next.viewport = size_;
  next.scale = scale_;
  next.rem = rem_;
  // Render, layout, prepaint and paint run as one update: what they raise is delivered after it.
  cx.update([&](App& c) {
    // The focused element registers its input handler at every paint; one that stopped being
    // focused or drawn takes no more text.
    input_.set_input_handler(nullptr);
    if (root_) {
      AnyElement root = root_->render_view(*this, c);
      detail::draw_root_elements(root, *this, c, next);
    } else if (source_) {
      source_(*this, c, next);
    }
    // Listeners hear the frame they were drawn in; hover follows its hitboxes at once.
    DispatchTree tree = detail::element_dispatch_tree(*this, c);
    if (dispatch_builder_) dispatch_builder_(tree, input_, next, c);
    input_.set_tree(std::move(tree));
    input_.deliver(c);
  });
  next.scene.finish();
  detail::end_window_text_frame(cx);
  SceneSignature signature = sign_scene(next.scene);
  const bool comparable = frame_.number > 0 && next.viewport == frame_.viewport && next.scale == frame_.scale &&
                          next.rem == frame_.rem && appearance_ == drawn_appearance_;
  frame_damage_ = comparable ? scene_damage(signature_, signature) : Damage::everything();
  kept_damage_.add(frame_damage_);
  signature_ = std::move(signature);
  drawn_appearance_ = appearance_;
  frame_ = std::move(next);
  drawing_ = false;
  if (surface_) {
    surface_->present();
  } else {
    presented();
  }
  auto callbacks = std::move(next_frame_);
  next_frame_.clear();
  for (auto& f : callbacks) cx.update([&](App& c) { f(*this, c); });
}

template <typename F>
void Window::with_input(F&& f) {
  if (removed_) return;
  app().update([&](App& c) {
    EventContext ecx{&c, this};
    f(ecx);
    input_.deliver(c);
  });
  // The listeners changed what they draw from without telling anyone; the next frame shows it.
  refresh();
}

// A prefix of a longer binding waits that long for the rest, then replays as ordinary keys.
void Window::arm_key_timeout() {
  Scheduler& s = *app_->scheduler;
  if (key_timer_) s.cancel_timer(*key_timer_);
  key_timer_.reset();
  if (!input_.has_pending_keys()) return;
  std::weak_ptr<bool> alive = alive_;
  key_timer_ = s.add_timer(s.now() + kKeySequenceTimeout, [this, alive] {
    if (alive.expired()) return;
    key_timer_.reset();
    with_input([&](EventContext& ecx) { input_.key_timeout(ecx); });
  });
}

bool Window::dispatch_key_down(const KeyEvent& e) {
  // A key typed right after the focus moved to an element not drawn yet (a block just opened)
  // goes to that element: its frame is drawn first, so its keys and its text input are known.
  if (dirty_ && !drawing_ && input_.focused() && input_.focused_node() == kNoNode) draw();
  bool taken = false;
  with_input([&](EventContext& ecx) { taken = input_.key_down(e, ecx); });
  arm_key_timeout();
  return taken;
}

bool Window::dispatch_key_up(const KeyEvent& e) {
  // Most elements hear no key release: then it changes nothing and draws no frame.
  const DispatchTree& tree = input_.tree();
  NodeId focused = input_.focused_node();
  std::vector<NodeId> path = focused != kNoNode ? tree.path(focused) : std::vector<NodeId>{};
  if (path.empty() && tree.size() > 0) path.push_back(0);
  bool heard = std::any_of(path.begin(), path.end(), [&](NodeId n) { return !tree.node(n).key_up.empty(); });
  if (!heard) return false;
  bool taken = false;
  with_input([&](EventContext& ecx) { taken = input_.key_up(e, ecx); });
  return taken;
}

void Window::dispatch_mouse_down(const MouseDownEvent& e) {
  mouse_ = e.position;
  MouseDownEvent d = e;
  // The press that activates a window: it arrives while the window is still inactive, or in the
  // event turn that activated it. Only the first press after an activation counts.
  if (!active_ || activation_fresh_) d.first_activating = true;
  activation_fresh_ = false;
  with_input([&](EventContext& ecx) { input_.mouse_down(d, ecx); });
}

void Window::dispatch_mouse_up(const MouseUpEvent& e) {
  mouse_ = e.position;
  with_input([&](EventContext& ecx) { input_.mouse_up(e, ecx); });
}

void Window::dispatch_mouse_move(const MouseMoveEvent& e) {
  mouse_ = e.position;
  with_input([&](EventContext& ecx) { input_.mouse_move(e, ecx); });
}

void Window::dispatch_scroll(const ScrollEvent& e) {
  mouse_ = e.position;
  with_input([&](EventContext& ecx) { input_.scroll(e, ecx); });
}

void Window::dispatch_file_drop(const FileDropEvent& e) {
  mouse_ = e.position;
  with_input([&](EventContext& ecx) { input_.file_drop(e, ecx); });
}

bool Window::dispatch_action(const Action& a) {
  bool handled = false;
  with_input([&](EventContext& ecx) { handled = input_.dispatch_action(a, ecx); });
  return handled;
}

orv::Result<bool> Window::dispatch_action(std::string_view name, std::string_view json) {
  auto a = ActionRegistry::global().build(name, json);
  if (!a) return orv::fail(std::move(a).error());
  return dispatch_action(**a);
}

void Window::dispatch_keystroke(Keystroke k) {
  on_next_frame([k = std::move(k)](Window& w, App&) {
    KeyEvent e = typed_key_event(k);
    w.dispatch_key_down(e);
    w.dispatch_key_up(e);
  });
}

void Window::presented() {
  // A surface may show itself before the first frame was drawn; that is not the first frame.
  if (presented_once_ || frame_.number == 0) return;
  presented_once_ = true;
  notify_observers(0);  // the first placement
  run_first_frame_callbacks();
}

// Frames the first paint waits for, at most, while the first frame's measurements settle.
constexpr int kFirstPaintSettle = 2;

bool Window::draw_for_first_paint() {
  if (frame_.number != 0 || drawing_ || removed_ || (!root_ && !source_)) return false;
  // A paint the window system delivers inside an update waits for the posted frame.
  if (app_->update_depth != 0 || app_->flushing) return false;
  // What the first frame measured (sizes its probes report) asks for a frame at once: the first
  // paint shows that one, not the layout made before the sizes were known, which would show for
  // a frame and cost a second whole paint. An animation's next frame waits for its tick.
  for (int i = 0; i <= kFirstPaintSettle && !removed_; ++i) {
    const uint64_t before = refreshes_asked;
    draw();
    if (!dirty_ || refreshes_asked == before) break;
  }
  return true;
}

void Window::run_first_frame_callbacks() {
  auto callbacks = std::move(first_frame_);
  first_frame_.clear();
  App& cx = app();
  for (auto& f : callbacks) cx.update([&](App& c) { f(*this, c); });
}

void Window::on_first_frame(std::move_only_function<void(Window&, App&)> f) {
  if (presented_once_) {
    app().update([&](App& c) { f(*this, c); });
    return;
  }
  first_frame_.push_back(std::move(f));
}

void Window::on_next_frame(std::move_only_function<void(Window&, App&)> f) {
  next_frame_.push_back(std::move(f));
  refresh();
}

Subscription Window::observe_bounds(std::function<void(const WindowPlace&, Window&, App&)> f) {
  auto h = std::make_shared<detail::WindowObserver>();
  h->kind = 0;
  h->bounds = std::move(f);
  observers_.push_back(h);
  return Subscription(h);
}
Subscription Window::observe_appearance(std::function<void(Appearance, Window&, App&)> f) {
  auto h = std::make_shared<detail::WindowObserver>();
  h->kind = 1;
  h->appearance = std::move(f);
  observers_.push_back(h);
  return Subscription(h);
}
Subscription Window::observe_activation(std::function<void(Window&, App&)> f) {
  auto h = std::make_shared<detail::WindowObserver>();
  h->kind = 2;
  h->activation = std::move(f);
  observers_.push_back(h);
  return Subscription(h);
}

void Window::notify_observers(int kind) {
  // Observers registered while delivering wait for the next report.
  auto list = observers_;
  App& cx = app();
  for (auto& h : list) {
    if (!h->alive || h->kind != kind) continue;
    cx.update([&](App& c) {
      if (kind == 0) h->bounds(place_, *this, c);
      else if (kind == 1) h->appearance(appearance_, *this, c);
      else h->activation(*this, c);
    });
  }
  std::erase_if(observers_, [](auto& h) { return !h->alive; });
}

void Window::simulate_resize(Size size) {
  if (size == size_) return;
  size_ = size;
  place_.width = size.width;
  place_.height = size.height;
  notify_observers(0);
  refresh();
}

void Window::simulate_scale(float scale) {
  if (scale == scale_ || !(scale > 0)) return;
  scale_ = scale;
  refresh();
}

void Window::simulate_active(bool active) {
  if (active == active_) return;
  active_ = active;
  activation_fresh_ = active;
  if (active) {
    std::weak_ptr<bool> alive = alive_;
    app_->scheduler->post([this, alive] {
      if (!alive.expired()) activation_fresh_ = false;
    });
    notify_observers(2);
  }
  refresh();
}

void Window::simulate_appearance(Appearance a) {
  if (a == appearance_) return;
  appearance_ = a;
  notify_observers(1);
  refresh();
}

void Window::simulate_place(WindowPlace p) {
  if (p == place_) return;
  bool resized = p.width != size_.width || p.height != size_.height;
  place_ = p;
  size_ = {p.width, p.height};
  notify_observers(0);
  if (resized) refresh();
}

orv::Result<RgbaImage> Window::render_image(std::optional<float> scale, std::optional<Bounds> region) const {
  RenderOptions o;
  o.size = frame_.viewport;
  o.scale = scale.value_or(frame_.scale);
  o.region = region;
  o.atlas = &images_;
  if (region || o.scale != frame_.scale) return render_scene(frame_.scene, o);
  auto image = kept_.render(frame_.scene, o, kept_damage_);
  if (image) kept_damage_.clear();
  return image;
}

orv::Result<void> Window::drop_image(const RgbaImage* image) {
  if (removed_) return orv::fail(orv::ErrorKind::Other, "the window {} is closed", id_);
  images_.drop(image);
  return {};
}

}  // namespace orv_gui
