// The baseline of bench-startup: a Qt program that opens one window, paints it once, says "shown"
// and quits at that first frame; with --hold it stays open after saying so.
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

#include <cstdio>
#include <cstring>

namespace {

class BareWindow : public QRasterWindow {
 public:
  explicit BareWindow(bool hold) : hold_(hold) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), QColor(250, 249, 246));
    if (!painted_) {
      painted_ = true;
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
      if (!hold_) QMetaObject::invokeMethod(qApp, &QGuiApplication::quit, Qt::QueuedConnection);
    }
  }

 private:
  bool hold_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  QGuiApplication app(argc, argv);
  BareWindow window(hold);
  window.setTitle("bare");
  window.resize(1100, 720);
  window.show();
  return app.exec();
}
