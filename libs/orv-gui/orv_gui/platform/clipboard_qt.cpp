// The system clipboard through QClipboard (the regular selection only); foreground thread only,
// which ClipboardService guarantees.
#include <orv_gui/input/clipboard.hpp>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTextDocumentFragment>

namespace orv_gui {

namespace {

// Keeps no state of its own: each call asks for the application's clipboard anew and reports
// Unsupported while there is none.
class QtClipboard : public ClipboardBackend {
 public:
  orv::Result<void> write(const ClipboardItem& item) override {
    QClipboard* cb = board();
    if (!cb) return orv::fail(orv::ErrorKind::Unsupported, "no platform clipboard");
    // Created after the null check because nothing here deletes it: setMimeData takes ownership,
    // so an early return must come before this line.
    auto* mime = new QMimeData();
    if (item.text) mime->setText(QString::fromStdString(*item.text));
    if (item.html) mime->setHtml(QString::fromStdString(*item.html));
    if (item.picture) {
      QByteArray bytes(reinterpret_cast<const char*>(item.picture->bytes.data()),
                       static_cast<qsizetype>(item.picture->bytes.size()));
      // The format is a bare name, so png is offered under the type image/png, the same spelling
      // read() looks up.
      mime->setData(QString::fromStdString("image/" + item.picture->format), bytes);
    }
    cb->setMimeData(mime, QClipboard::Clipboard);
    return {};
  }

  orv::Result<ClipboardItem> read() override {
    QClipboard* cb = board();
    if (!cb) return orv::fail(orv::ErrorKind::Unsupported, "no platform clipboard");
    const QMimeData* mime = cb->mimeData(QClipboard::Clipboard);
    ClipboardItem item;
    // An empty clipboard is a success with an empty item, not an error.
    if (!mime) return item;
    if (mime->hasText()) item.text = mime->text().toStdString();
    if (mime->hasHtml()) item.html = mime->html().toStdString();
    // A copy of HTML alone (a browser's or an office program's) still pastes as the text it shows.
    if (!item.text && item.html) {
      // The markup is parsed to its visible text, and the no-break spaces HTML uses for layout
      // become ordinary ones, so pasted text matches typed spaces.
      QString shown = QTextDocumentFragment::fromHtml(mime->html()).toPlainText();
      shown.replace(QChar::Nbsp, QLatin1Char(' '));
      item.text = shown.toStdString();
    }
    // The order is the preference: with both png and jpeg on offer, png is taken and the loop
    // stops. The encoded bytes are passed on as they are, without decoding.
    for (const char* fmt : {"png", "jpeg", "gif", "webp", "bmp", "tiff"}) {
      QString type = QString::fromLatin1("image/") + QString::fromLatin1(fmt);
      if (!mime->hasFormat(type)) continue;
      QByteArray data = mime->data(type);
      std::vector<uint8_t> bytes(data.begin(), data.end());
      item.picture = ClipboardPicture{fmt, bytes, picture_id(bytes)};
      break;
    }
    if (!item.picture && mime->hasImage()) {
      // Another program offered a decoded image only: hand it on as PNG.
      QImage img = qvariant_cast<QImage>(mime->imageData());
      QByteArray png;
      QBuffer buf(&png);
      buf.open(QIODevice::WriteOnly);
      // If encoding fails, the picture stays unset and whatever text or HTML was found is still
      // returned.
      if (img.save(&buf, "PNG")) {
        std::vector<uint8_t> bytes(png.begin(), png.end());
        item.picture = ClipboardPicture{"png", bytes, picture_id(bytes)};
      }
    }
    return item;
  }

 private:
  static QClipboard* board() { return qGuiApp ? QGuiApplication::clipboard() : nullptr; }
};

}  // namespace

std::shared_ptr<ClipboardBackend> platform_clipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace orv_gui
