/*
 * Translates composition events between Qt and the layer's ImeEvent, and answers Qt's questions
 * about the focused text. deliver_ime_event is the way in: it sorts an event by type, gives a
 * query the answers of ImeAdapter::query through answer_ime_query, and passes a composition
 * through ime_event_from_qt to ImeAdapter::apply. ime_event_to_qt goes the other way and writes
 * the attributes that ime_event_from_qt reads back. Nothing is remembered between calls.
 */
#include <orv_gui/platform/ime_qt.hpp>

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextCharFormat>

#include <algorithm>

namespace orv_gui::platform {

namespace {

// Forces a position into the preedit: with length 4, -1 becomes 0 and 9 becomes 4. Clamping before
// the cast keeps a negative value from turning into a huge unsigned one.
uint32_t clamp_to(int v, qsizetype len) {
  return static_cast<uint32_t>(std::clamp<qsizetype>(v, 0, len));
}

}  // namespace

ImeEvent ime_event_from_qt(const QInputMethodEvent& e) {
  ImeEvent out;
  const QString& pre = e.preeditString();
  out.preedit = pre.toStdString();
  out.commit = e.commitString().toStdString();
  out.replacement_start = e.replacementStart();
  // The start stays signed because it is relative to the caret and may lie before it; a negative
  // length counts as 0.
  out.replacement_length = static_cast<uint32_t>(std::max(0, e.replacementLength()));
  // Without a preedit there is nothing to select, so the attributes are not looked at.
  if (pre.isEmpty()) return out;

  // The first clause found is kept, while a later cursor attribute replaces an earlier one.
  std::optional<Utf16Range> cursor, clause;
  for (const auto& a : e.attributes()) {
    if (a.type == QInputMethodEvent::Cursor) {
      uint32_t at = clamp_to(a.start, pre.size());
      cursor = Utf16Range{at, at};
    } else if (a.type == QInputMethodEvent::TextFormat && !clause) {
      // Input methods show the clause being converted with a background; plain underlined
      // segments are just the rest of the composition.
      auto f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (f.hasProperty(QTextFormat::BackgroundBrush) && a.length > 0) {
        uint32_t s = clamp_to(a.start, pre.size());
        // Start and end are clamped separately: in a preedit of 5, start 3 with length 4 gives 3
        // to 5.
        clause = Utf16Range{s, clamp_to(a.start + a.length, pre.size())};
      }
    }
  }
  out.preedit_selection = clause ? clause : cursor;
  return out;
}

std::unique_ptr<QInputMethodEvent> ime_event_to_qt(const ImeEvent& e) {
  QString pre = QString::fromStdString(e.preedit);
  QList<QInputMethodEvent::Attribute> attrs;
  if (!pre.isEmpty()) {
    QTextCharFormat under;
    under.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    attrs.append({QInputMethodEvent::TextFormat, 0, static_cast<int>(pre.size()), under});
    // Without a given selection the caret goes to the end of the preedit.
    auto sel = e.preedit_selection.value_or(Utf16Range{static_cast<uint32_t>(pre.size()),
                                                       static_cast<uint32_t>(pre.size())});
    // The background is what ime_event_from_qt recognizes a clause by; the underline above has
    // none and is not mistaken for one.
    if (sel.start != sel.end) {
      auto r = sel.ordered();
      QTextCharFormat picked;
      picked.setBackground(Qt::darkBlue);
      attrs.append({QInputMethodEvent::TextFormat, static_cast<int>(r.start), static_cast<int>(r.end - r.start),
                    picked});
    }
    // The cursor takes the unordered end: a selection from 5 to 2 is marked as 3 units from 2,
    // with the cursor at 2. The length 1 means a visible cursor, since Qt hides one of length 0.
    attrs.append({QInputMethodEvent::Cursor, static_cast<int>(sel.end), 1, QVariant()});
  }
  auto out = std::make_unique<QInputMethodEvent>(pre, attrs);
  // A replacement counts even with no commit text: start -2 and length 2 deletes the two units
  // before the caret.
  if (!e.commit.empty() || e.replacement_start != 0 || e.replacement_length != 0)
    out->setCommitString(QString::fromStdString(e.commit), e.replacement_start,
                         static_cast<int>(e.replacement_length));
  return out;
}

void answer_ime_query(QInputMethodQueryEvent& e, const ImeQuery& q) {
  const Qt::InputMethodQueries asked = e.queries();
  auto wants = [&](Qt::InputMethodQuery k) { return asked.testFlag(k); };
  if (wants(Qt::ImEnabled)) e.setValue(Qt::ImEnabled, q.enabled);
  // With input off the other values stay unset, so a caller must check ImEnabled first.
  if (!q.enabled) return;
  if (wants(Qt::ImSurroundingText)) e.setValue(Qt::ImSurroundingText, QString::fromStdString(q.surrounding_text));
  if (wants(Qt::ImCursorPosition)) e.setValue(Qt::ImCursorPosition, static_cast<int>(q.cursor));
  if (wants(Qt::ImAnchorPosition)) e.setValue(Qt::ImAnchorPosition, static_cast<int>(q.anchor));
  // A handler without a caret rectangle leaves the value invalid, which a reader can tell from an
  // empty rectangle.
  if (wants(Qt::ImCursorRectangle) && q.cursor_rectangle) {
    const Bounds& b = *q.cursor_rectangle;
    e.setValue(Qt::ImCursorRectangle, QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height));
  }
  if (wants(Qt::ImHints)) {
    Qt::InputMethodHints h = Qt::ImhNone;
    if (q.hidden_text)
      h = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    e.setValue(Qt::ImHints, static_cast<int>(h));
  }
}

// Both input-method types are accepted even when there is no handler; a composition is then
// dropped. The static casts rely on the type test before them.
bool deliver_ime_event(QEvent& e, InputHandler* h) {
  if (e.type() == QEvent::InputMethodQuery) {
    auto& qe = static_cast<QInputMethodQueryEvent&>(e);
    answer_ime_query(qe, h ? ImeAdapter::query(*h) : ImeQuery{});
    qe.accept();
    return true;
  }
  if (e.type() == QEvent::InputMethod) {
    auto& ie = static_cast<QInputMethodEvent&>(e);
    if (h) ImeAdapter::apply(*h, ime_event_from_qt(ie));
    ie.accept();
    return true;
  }
  return false;
}

void reset_platform_input_method() {
  if (auto* im = QGuiApplication::inputMethod()) im->reset();
}

}  // namespace orv_gui::platform
