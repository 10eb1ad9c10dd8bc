// The baselines of bench-startup: a Qt program that opens one window, paints it once, says "shown"
// and quits at that first frame; with --text that paint also draws one line of Latin and Chinese
// text through Qt's font database; with --hold it stays open after saying so.
#include <QtCore/QMetaObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

#include <cstdio>
#include <cstring>

namespace {

class BareWindow : public QRasterWindow {
 public:
  BareWindow(bool hold, bool text) : hold_(hold), text_(text) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), QColor(250, 249, 246));
    if (text_) {
      p.setPen(QColor(30, 30, 30));
      p.drawText(QPoint(24, 40), QString::fromUtf8("Welcome: a first line of notes, \u7B2C\u4E00\u884C\u7B14\u8BB0"));
    }
    if (!painted_) {
      painted_ = true;
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
      if (!hold_) QMetaObject::invokeMethod(qApp, &QGuiApplication::quit, Qt::QueuedConnection);
    }
  }

 private:
  bool hold_;
  bool text_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool hold = false, text = false;
  for (int i = 1; i < argc; ++i) {
    hold = hold || std::strcmp(argv[i], "--hold") == 0;
    text = text || std::strcmp(argv[i], "--text") == 0;
  }
  QGuiApplication app(argc, argv);
  BareWindow window(hold, text);
  window.setTitle("bare");
  window.resize(1100, 720);
  window.show();
  return app.exec();
}
