// The desktop platform: Qt's event loop running the scheduler, and native window surfaces drawn by
// the OpenGL path (QOpenGLWindow with QPainter) or the raster path (QRasterWindow).
// The layer's headers before Qt's: Qt's `emit` keyword would eat App::emit.
#include <orv_gui/runtime/platform.hpp>
#include <orv_gui/window/window.hpp>
#include <orv_gui/window/window_surface.hpp>

#include <orv_gui/platform/a11y_qt.hpp>
#include <orv_gui/platform/ime_qt.hpp>
#include <orv_gui/platform/input_qt.hpp>
#include <orv_gui/platform/paint_qpainter.hpp>
#include <orv_gui/platform/surface_choice.hpp>
#include <orv_gui/scene/paint.hpp>

#include <orv/log.hpp>

#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#ifdef ORV_GUI_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif
#include <QOpenGLContext>
#include <QOpenGLWindow>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace orv_gui {

namespace {

constexpr std::string_view kTarget = "orv_gui::window";

// Set once the program quits: Qt then closes every window, and a window that refused would keep
// the program running.
std::atomic<bool> g_quitting{false};

// The application id names the desktop entry (and with it the Wayland app_id); under X11 it is
// also both halves of WM_CLASS, which the window manager reads when the window is mapped.
void set_application_id(QWindow& window, const std::string& app_id) {
  if (app_id.empty()) return;
  QGuiApplication::setDesktopFileName(QString::fromStdString(app_id));
#ifdef ORV_GUI_HAVE_XCB
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  window.create();
  std::string wm_class = app_id + '\0' + app_id + '\0';
  xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(wm_class.size()), wm_class.data());
  xcb_flush(x11->connection());
#else
  (void)window;
#endif
}

// Without a compositor the shadow band cannot show what lies behind the window: it would be drawn
// as an opaque frame. Such a window is drawn as if tiled all round, and this grip along its outer
// edges, over the content, hands a press to the window system's resize instead.
constexpr float kEdgeGripRem = 0.25f;

#ifdef ORV_GUI_HAVE_XCB
// True unless the window's X screen has no compositing manager: the standard sign of one is an
// owner of the selection _NET_WM_CM_S<screen number>.
bool x11_composited(QWindow& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return true;
  xcb_connection_t* c = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  if (!geometry) return true;
  const xcb_window_t root = geometry->root;
  std::free(geometry);
  int screen = 0;
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++screen)
    if (it.data->root == root) break;
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
  if (!atom) return true;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  std::free(atom);
  if (!owner) return true;
  const bool owned = owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}
#else
bool x11_composited(QWindow&) { return true; }
#endif

Qt::CursorShape qt_cursor(CursorStyle c) {
  switch (c) {
    case CursorStyle::Arrow: return Qt::ArrowCursor;
    case CursorStyle::PointingHand: return Qt::PointingHandCursor;
    case CursorStyle::IBeam: return Qt::IBeamCursor;
    case CursorStyle::NotAllowed: return Qt::ForbiddenCursor;
    case CursorStyle::ResizeLeftRight: return Qt::SizeHorCursor;
    case CursorStyle::ResizeUpDown: return Qt::SizeVerCursor;
    case CursorStyle::ResizeUpLeftDownRight: return Qt::SizeFDiagCursor;
    case CursorStyle::ResizeUpRightDownLeft: return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

class QtPlatform : public Platform {
 public:
  void run(Scheduler& s, std::move_only_function<void()> on_start) override {
    qt::ensure_gui_application();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    g_quitting = false;
    QObject pump;
    QTimer timer;
    timer.setSingleShot(true);
    s_ = &s;
    auto turn = [this, &s, &timer] {
      woken_ = false;
      s.run_queued();
      while (s.fire_next_due()) s.run_queued();
      if (auto next = s.next_deadline()) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - s.now()).count();
        timer.start(static_cast<int>(std::clamp<long long>(wait + 1, 0, 1 << 30)));
      }
    };
    QObject::connect(&timer, &QTimer::timeout, &pump, turn);
    s.set_wake_hook([this, &pump, turn] {
      if (woken_.exchange(true)) return;
      QMetaObject::invokeMethod(&pump, turn, Qt::QueuedConnection);
    });
    s.post(std::move(on_start));
    QGuiApplication::exec();
    s.set_wake_hook(nullptr);
    s_ = nullptr;
  }

  void quit() override {
    g_quitting = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  }

 private:
  Scheduler* s_ = nullptr;
  std::atomic<bool> woken_{false};
};

// What both surfaces do with their Qt window.
template <typename Base>
class Surface : public Base, public detail::WindowSurface {
 public:
  template <typename... BaseArgs>
  explicit Surface(orv_gui::Window& w, BaseArgs&&... base_args) : Base(std::forward<BaseArgs>(base_args)...), w_(&w) {
    const WindowOptions& o = w.options();
    this->setTitle(QString::fromStdString(o.title));
    if (o.client_decorations) this->setFlag(Qt::FramelessWindowHint, true);
    if (o.min_size) this->setMinimumSize(QSize(int(o.min_size->width), int(o.min_size->height)));
    QSize size(int(w.viewport_size().width), int(w.viewport_size().height));
    if (o.bounds) {
      this->setGeometry(QRect(int(o.bounds->origin.x), int(o.bounds->origin.y), size.width(), size.height()));
    } else {
      this->resize(size);
      if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect avail = screen->availableGeometry();
        this->setPosition(avail.center() - QPoint(size.width() / 2, size.height() / 2));
      }
    }
    // A compositor may come or go while the program runs; the window looks again whenever it is
    // activated or changes state, which costs two round trips.
    QObject::connect(this, &QWindow::activeChanged, [this] {
      follow_compositor();
      if (w_) w_->simulate_active(this->isActive());
    });
    QObject::connect(this, &QWindow::windowStateChanged, [this](Qt::WindowState) {
      follow_compositor();
      report_place();
      write_frame_extents();
    });
    // Shown without taking the focus: the window still accepts it later, when the user asks.
    if (!o.focus_on_open) this->setProperty("_q_showWithoutActivating", true);
    set_application_id(*this, o.app_id);
    follow_compositor();
    switch (o.mode) {
      case WindowMode::Maximized: this->showMaximized(); break;
      case WindowMode::Fullscreen: this->showFullScreen(); break;
      case WindowMode::Windowed: this->show(); break;
    }
    if (o.focus_on_open) this->requestActivate();
    w.simulate_scale(static_cast<float>(this->devicePixelRatio()));
    w.input().set_ime_reset_hook(platform::reset_platform_input_method);
    bridge_ = std::make_unique<platform::A11yBridge>(this);
    // Double clicks as the desktop counts them.
    if (QStyleHints* hints = QGuiApplication::styleHints())
      w.input().set_click_rules(std::chrono::milliseconds(hints->mouseDoubleClickInterval()),
                                static_cast<float>(hints->mouseDoubleClickDistance()));
  }

  // Every frame brings a new dispatch tree, and with it what readers see. Only the rows the frame
  // changed are painted again, unless what is shown cannot be built on.
  void present() override {
    if (drawing_for_paint_) {
      // The paint under way shows this frame.
    } else if (!w_ || !painted_ || painted_generation_ != paint_generation() || w_->frame_damage().all()) {
      this->update();
      update_owed_ = true;
    } else if (!w_->frame_damage().empty()) {
      QRegion rows;
      for (const auto& [top, bottom] : w_->frame_damage().rows()) {
        int t = static_cast<int>(std::floor(std::max(top, -1e6f))) - 1;
        int b = static_cast<int>(std::ceil(std::min(bottom, 1e6f))) + 1;
        rows += QRect(0, t, this->width(), b - t);
      }
      this->update(rows);
      update_owed_ = true;
    } else if (!update_owed_) {
      // Nothing changed and nothing is owed: the screen already shows this frame.
      shown_frame_ = w_->frames_drawn();
    }
    tell_input_method();
    show_cursor();
    if (w_) bridge_->update(a11y_tree(w_->input(), w_->title()));
  }
  void set_title(const std::string& t) override { this->setTitle(QString::fromStdString(t)); }
  // --- window-manager operations ---
  void activate() override { this->requestActivate(); }
  void minimize() override { this->showMinimized(); }
  void zoom() override {
    if (this->windowStates() & Qt::WindowMaximized) this->showNormal();
    else this->showMaximized();
  }
  // Both need the press being handled (its serial, on Wayland): the caller is inside it.
  void start_move() override {
    if (!this->startSystemMove()) orv::log_debug(kTarget, "gui: the window system started no interactive move");
  }
  void start_resize(ResizeEdge edge) override {
    if (!this->startSystemResize(platform::qt_edges(edge)))
      orv::log_debug(kTarget, "gui: the window system started no interactive resize from {}", resize_edge_name(edge));
  }
  void set_client_inset(float px) override {
    inset_ = px;
    write_frame_extents();
  }
  void show_character_palette() override {
    orv::log_debug(kTarget, "gui: the desktop offers no character palette");
  }

  void set_mode(WindowMode m) override {
    if (m == WindowMode::Maximized) this->showMaximized();
    else if (m == WindowMode::Fullscreen) this->showFullScreen();
    else this->showNormal();
  }
  void close() override {
    w_ = nullptr;
    this->hide();
    this->deleteLater_();
  }
  uint64_t frames_shown() const override { return shown_frame_; }
  void sync() override {
#ifdef ORV_GUI_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    // A reply comes only after the server carried out every request sent before it.
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
#endif
  }

 protected:
  // The window system may ask for the first paint before the first frame is drawn (offscreen
  // does at once): the frame is drawn then, so the first paint shows the content, not an empty
  // window followed by a second paint a timer later.
  void draw_before_first_paint() {
    if (!w_ || painted_) return;
    drawing_for_paint_ = true;
    (void)w_->draw_for_first_paint();
    drawing_for_paint_ = false;
  }
  // Whether this paint draws the window's first frame before it paints it.
  bool lays_out_in_paint() const { return w_ && !painted_ && w_->frames_drawn() == 0; }
  // Paints the rows of `region` (logical px) again, or everything when the buffer holds nothing
  // to build on: the first paint, another size or scale, other fonts.
  // `filled`: the buffer is white already (a whole paint only).
  void paint_frame(QPainter& p, const QRegion& region, bool filled = false) {
    if (!w_) return;
    const float dpr = static_cast<float>(this->devicePixelRatio());
    const QSize device(static_cast<int>(std::ceil(this->width() * dpr)), static_cast<int>(std::ceil(this->height() * dpr)));
    const uint64_t generation = paint_generation();
    const bool whole = !painted_ || device != painted_size_ || dpr != painted_dpr_ || generation != painted_generation_;
    // Every update asked for so far is painted now, from the last frame.
    update_owed_ = false;
    painted_frame_ = w_->frames_drawn();
    painted_ = true;
    painted_size_ = device;
    painted_dpr_ = dpr;
    painted_generation_ = generation;
    const QRectF all(0, 0, this->width(), this->height());
    if (whole) {
      if (!filled) p.fillRect(all, Qt::white);
      qt::paint_scene(p, w_->last_frame().scene, &w_->image_atlas());
    } else {
      Damage rows;
      for (const QRect& r : region) rows.add_rows(float(r.top()), float(r.bottom() + 1));
      for (const qt::RowBand& band : qt::row_bands(rows, dpr, device.height())) {
        p.save();
        p.setClipRect(QRectF(0, band.top / dpr, this->width(), (band.bottom - band.top) / dpr));
        p.fillRect(all, Qt::white);
        qt::paint_scene(p, w_->last_frame().scene, &w_->image_atlas(), &band);
        p.restore();
      }
    }
    w_->image_atlas().sweep();
  }
  void report_place() {
    if (!w_) return;
    WindowPlace pl;
    Qt::WindowStates st = this->windowStates();
    pl.mode = st & Qt::WindowFullScreen ? WindowMode::Fullscreen
              : st & Qt::WindowMaximized ? WindowMode::Maximized
                                         : WindowMode::Windowed;
    QRect g = this->geometry();
    pl.x = float(g.x()), pl.y = float(g.y()), pl.width = float(g.width()), pl.height = float(g.height());
    w_->simulate_place(pl);
  }
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    report_place();
  }
  void moveEvent(QMoveEvent* e) override {
    Base::moveEvent(e);
    report_place();
  }
  // The desktop asks: the window's should-close hook decides, and the window goes only through
  // Window::remove, never behind the program's back. While quitting every window may go.
  void closeEvent(QCloseEvent* e) override {
    if (g_quitting || !w_) return Base::closeEvent(e);
    e->ignore();
    w_->request_close();  // may take this surface down (it is deleted later)
  }

  // Drags from other programs: only those carrying file URLs are taken.
  bool drag_event(QEvent* e) {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        bool files = w_ && d->mimeData() && !platform::file_paths_from_urls(d->mimeData()->urls()).empty();
        if (files) d->acceptProposedAction();
        else d->ignore();
        return true;
      }
      case QEvent::DragLeave: return true;
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        std::vector<std::string> paths;
        if (w_ && d->mimeData()) paths = platform::file_paths_from_urls(d->mimeData()->urls());
        if (paths.empty()) {
          d->ignore();
          return true;
        }
        d->acceptProposedAction();
        QPointF at = d->position();
        w_->dispatch_file_drop(FileDropEvent{Point{float(at.x()), float(at.y())}, std::move(paths)});
        show_cursor();
        return true;
      }
      default: return false;
    }
  }

  bool event(QEvent* e) override {
    if (drag_event(e)) return true;
    // The pointer left: nothing in the window is hovered any more.
    if (w_ && e->type() == QEvent::Leave) {
      w_->dispatch_mouse_move(MouseMoveEvent{Point{-1e9f, -1e9f}, {}, std::nullopt});
      show_cursor();
    }
    if (w_ && platform::window_ime_event(*w_, *e)) return true;
    return Base::event(e);
  }

  // After a frame: the input method asks again when the handler or its caret moved, and also
  // whether input is on at all when the focused handler is another one.
  // The cursor of the topmost hovered hitbox that has one, as the input last worked it out.
  void show_cursor() {
    if (!w_) return;
    const std::optional<ResizeEdge> grip = grip_edge(w_->mouse_position());
    Qt::CursorShape shape = qt_cursor(grip ? resize_cursor(*grip) : w_->input().cursor());
    if (this->cursor().shape() != shape) this->setCursor(QCursor(shape));
  }

  // Tells the window how it is to be drawn: a client-drawn window without a compositor counts as
  // tiled on every edge, so it draws no band, rounded corners or shadow.
  void follow_compositor() {
    if (!w_ || !w_->options().client_decorations) return;
    const bool composited = QGuiApplication::platformName() != "xcb" || x11_composited(*this);
    if (composited == composited_) return;
    composited_ = composited;
    orv::log_info(kTarget, "gui: window {} {}", w_->id(),
                  composited ? "has a compositor: its frame casts a shadow" : "has no compositor: drawn edge to edge");
    if (composited) w_->simulate_decorations(std::nullopt);
    else w_->simulate_decorations(Decorations{true, Tiling{true, true, true, true}});
    write_frame_extents();
  }

  // The edge of the grip under `p`: only without a compositor, and only while the window is
  // neither maximised nor full screen.
  std::optional<ResizeEdge> grip_edge(Point p) const {
    if (composited_ || !w_) return std::nullopt;
    const Qt::WindowStates st = this->windowStates();
    if (st & Qt::WindowMaximized || st & Qt::WindowFullScreen) return std::nullopt;
    return resize_edge_at(p, w_->viewport_size(), kEdgeGripRem * w_->rem_size());
  }

  // The client inset on X11: the margin the window manager leaves out of the frame, none on the
  // edges the window system tiles. Best effort: other window systems are not told.
  void write_frame_extents() {
#ifdef ORV_GUI_HAVE_XCB
    if (!w_ || !w_->decorations().client_drawn) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const char* name = "_GTK_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return;
    Tiling t = w_->decorations().tiling;
    auto px = static_cast<uint32_t>(std::lround(inset_ * this->devicePixelRatio()));
    uint32_t extents[4] = {t.left ? 0 : px, t.right ? 0 : px, t.top ? 0 : px, t.bottom ? 0 : px};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(this->winId()), atom->atom,
                        XCB_ATOM_CARDINAL, 32, 4, extents);
    xcb_flush(c);
    std::free(atom);
#endif
  }

  void tell_input_method() {
    if (!w_) return;
    InputHandler* h = w_->input().input_handler();
    Caret now;
    if (h) {
      now.selected = h->selected_text_range();
      now.marked = h->marked_text_range();
      if (now.selected) now.rect = h->bounds_for_range(now.selected->range.ordered());
    }
    bool handler_changed = h != handler_;
    bool caret_changed = !(now == caret_);
    handler_ = h;
    caret_ = now;
    if (!handler_changed && !caret_changed) return;
    if (QGuiApplication::focusWindow() != this) return;
    Qt::InputMethodQueries q = Qt::ImQueryInput;
    if (handler_changed) q |= Qt::ImEnabled | Qt::ImHints;
    if (auto* im = QGuiApplication::inputMethod()) im->update(q);
  }

  // Input goes to the layer's dispatcher; what it did not take goes on to Qt.
  void keyPressEvent(QKeyEvent* e) override {
    auto k = platform::key_event_from_qt(*e);
    if (w_ && k && w_->dispatch_key_down(*k)) return;
    Base::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    auto k = platform::key_event_from_qt(*e);
    if (w_ && k && w_->dispatch_key_up(*k)) return;
    Base::keyReleaseEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    auto b = platform::button_from_qt(e->button());
    if (!w_ || !b) return Base::mousePressEvent(e);
    if (const std::optional<ResizeEdge> grip = grip_edge(position(*e)); grip && *b == MouseButton::Left) {
      orv::log_info(kTarget, "gui: resize from {} at the window's edge", resize_edge_name(*grip));
      start_resize(*grip);
      return;
    }
    MouseDownEvent d;
    d.button = *b;
    d.position = position(*e);
    d.modifiers = platform::modifiers_from_qt(e->modifiers());
    w_->dispatch_mouse_down(d);
    show_cursor();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    auto b = platform::button_from_qt(e->button());
    if (!w_ || !b) return Base::mouseReleaseEvent(e);
    MouseUpEvent u;
    u.button = *b;
    u.position = position(*e);
    u.modifiers = platform::modifiers_from_qt(e->modifiers());
    w_->dispatch_mouse_up(u);
    show_cursor();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!w_) return Base::mouseMoveEvent(e);
    MouseMoveEvent m;
    m.position = position(*e);
    m.modifiers = platform::modifiers_from_qt(e->modifiers());
    // The left button first: a drag is what a held button most often means.
    for (Qt::MouseButton qb : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (e->buttons() & qb) {
        m.pressed = platform::button_from_qt(qb);
        break;
      }
    w_->dispatch_mouse_move(m);
    show_cursor();
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!w_) return Base::wheelEvent(e);
    w_->dispatch_scroll(platform::scroll_event_from_qt(*e));
    show_cursor();
  }
  static Point position(const QMouseEvent& e) {
    QPointF p = e.position();
    return Point{static_cast<float>(p.x()), static_cast<float>(p.y())};
  }

  orv_gui::Window* w_;
  // The frame the last paint drew, and the last one the window system was handed.
  uint64_t painted_frame_ = 0;
  uint64_t shown_frame_ = 0;

 private:
  struct Caret {
    std::optional<SelectedRange> selected;
    std::optional<Utf16Range> marked;
    std::optional<Bounds> rect;
    bool operator==(const Caret& o) const {
      auto same_sel = selected.has_value() == o.selected.has_value() &&
                      (!selected || (selected->range == o.selected->range && selected->reversed == o.selected->reversed));
      return same_sel && marked == o.marked && rect == o.rect;
    }
  };
  InputHandler* handler_ = nullptr;
  Caret caret_;
  // What the buffer shown holds: painted at this device size, scale and painter generation.
  bool painted_ = false;
  QSize painted_size_;
  float painted_dpr_ = 0;
  uint64_t painted_generation_ = 0;
  // Whether an update was asked for since the last paint.
  bool update_owed_ = false;
  bool drawing_for_paint_ = false;
  float inset_ = 0;
  bool composited_ = true;
  // A member of the surface, so it goes before the Qt window it describes.
  std::unique_ptr<platform::A11yBridge> bridge_;

  void deleteLater_() { this->deleteLater(); }
};

// The frame is painted into a framebuffer of the window's size that outlives the frame, then
// copied to the screen: a frame repaints only what changed on top of the last one.
class GlSurface final : public Surface<QOpenGLWindow> {
 public:
  explicit GlSurface(orv_gui::Window& w) : Surface<QOpenGLWindow>(w, QOpenGLWindow::PartialUpdateBlit) {
    QObject::connect(this, &QOpenGLWindow::frameSwapped, [this] {
      shown_frame_ = std::max(shown_frame_, painted_frame_);
      // A buffer painted before the first frame was drawn shows no frame.
      if (w_ && painted_frame_ > 0) w_->presented();
    });
  }
  void paintEvent(QPaintEvent* e) override {
    draw_before_first_paint();
    region_ = e->region();
    QOpenGLWindow::paintEvent(e);
  }
  void paintGL() override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_frame(p, region_);
  }

 private:
  QRegion region_;
};

class RasterSurface final : public Surface<QRasterWindow> {
 public:
  explicit RasterSurface(orv_gui::Window& w) : Surface<QRasterWindow>(w) {}
  void paintEvent(QPaintEvent* e) override {
    {
      // The first paint lays the first frame out before it paints it: meanwhile a second core
      // makes the fresh buffer white, which it then is before every whole paint.
      QPainter p(this);
      qt::WhiteFill fill;
      if (lays_out_in_paint()) fill.start(p, QSizeF(this->width(), this->height()));
      draw_before_first_paint();
      paint_frame(p, e->region(), fill.finish());
    }
    // Shown once the backing store flushes after this event; the callbacks wait a turn for it.
    // A buffer painted before the first frame was drawn shows no frame, even if one is drawn
    // before the turn comes.
    if (w_) QTimer::singleShot(0, this, [this, frame = painted_frame_] {
        shown_frame_ = std::max(shown_frame_, frame);
        if (w_ && frame > 0) w_->presented();
      });
  }
};

bool gl_available() {
  if (QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal") return false;
  QOpenGLContext ctx;
  return ctx.create() && ctx.isValid();
}

// The signs of a GPU, asked once a process: neither the server nor the machine's nodes change.
const platform::GpuSigns& gpu_signs() {
  static const platform::GpuSigns signs = [] {
    platform::GpuSigns s;
    s.platform = QGuiApplication::platformName().toStdString();
    s.render_node = platform::readable_render_node();
    // Without xcb's headers the server cannot be asked: the render node decides alone.
    s.x_direct_rendering = true;
#ifdef ORV_GUI_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (s.platform == "xcb" && x11 && x11->connection()) {
      xcb_connection_t* c = x11->connection();
      // All three asked before the first answer is read: one round trip.
      constexpr std::string_view kNames[] = {"DRI3", "DRI2", "NV-GLX"};
      xcb_query_extension_cookie_t cookies[3];
      for (size_t i = 0; i < 3; ++i) cookies[i] = xcb_query_extension(c, uint16_t(kNames[i].size()), kNames[i].data());
      bool present[3] = {};
      for (size_t i = 0; i < 3; ++i) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, cookies[i], nullptr);
        present[i] = reply && reply->present;
        std::free(reply);
      }
      s.x_direct_rendering = present[0] || present[1];
      s.x_vendor_gl = present[2];
    }
#endif
    return s;
  }();
  return signs;
}

}  // namespace

std::unique_ptr<Platform> desktop_platform() { return std::make_unique<QtPlatform>(); }

namespace detail {

orv::Result<std::unique_ptr<WindowSurface>> make_native_surface(AppState& app, Window& window, Renderer& chosen) {
  if (!dynamic_cast<QtPlatform*>(app.platform.get())) return std::unique_ptr<WindowSurface>();
  auto wanted = ORV_TRY(renderer_from_env());
  qt::ensure_gui_application();
  const platform::SurfaceChoice choice = platform::choose_surface(wanted, gpu_signs());
  static bool told = false;
  if (!std::exchange(told, true))
    orv::log_info(kTarget, "gui: desktop windows {}: {}", choice.gl ? "try OpenGL" : "draw with raster", choice.why);
  bool gl = choice.gl && gl_available();
  if (wanted == Renderer::OpenGL && !gl)
    return orv::fail(orv::ErrorKind::Unsupported, "no OpenGL context on the {} platform (ORV_GUI_RENDERER=gl)",
                     QGuiApplication::platformName().toStdString());
  chosen = gl ? Renderer::OpenGL : Renderer::Raster;
  if (gl) return std::unique_ptr<WindowSurface>(new GlSurface(window));
  return std::unique_ptr<WindowSurface>(new RasterSurface(window));
}

}  // namespace detail

}  // namespace orv_gui
