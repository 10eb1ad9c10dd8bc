// The baseline of bench-startup: a Qt program that opens one window, paints it once and quits
// at that first frame.
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

namespace {

class BareWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), QColor(250, 249, 246));
    if (!painted_) {
      painted_ = true;
      QMetaObject::invokeMethod(qApp, &QGuiApplication::quit, Qt::QueuedConnection);
    }
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window;
  window.setTitle("bare");
  window.resize(1100, 720);
  window.show();
  return app.exec();
}
