// Sequence diagrams: participant columns spaced by the messages between them, one row per
// message or note, activation bars, block frames and the participants again at the foot.
#include <orv_mermaid/canvas.hpp>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace orv_mermaid {
namespace {

// Lays out a sequence diagram and writes it as SVG. Columns are spaced first, from the widths of
// the heads, messages and notes; then the events are walked in order while y_ moves down the page.
// Messages and notes are drawn at once, but block frames, activation bars and lifeline ends are
// only recorded, since their extent is known later. Those are drawn after the last event, partly
// into back_, which lies under front_. At the end everything is shifted right by the leftmost x
// reached.
constexpr double kHeadH = 40, kActorH = 58, kMinGap = 40, kActW = 10;

// A participant's place: x is the centre line and w the width of its head. A negative end means
// that the lifeline runs to the foot. The open starts form a stack, the innermost activation at
// the back.
struct Column {
  double x = 0, w = 0;
  double top = 0;        // y of its head box
  double end = -1;       // y where a destroyed lifeline stops
  std::vector<double> open;  // activation starts
};

// A block from its start to its end event. The range begins inverted, with lo above hi, so a frame
// that nothing has touched can be told apart. Each divider holds a y and a label, and the last one
// added marks the bottom edge.
struct Frame {
  BlockKind kind;
  std::string label;
  double top = 0;
  double lo = 1e18, hi = -1e18;
  std::vector<std::pair<double, std::string>> dividers;
  int depth = 0;
};

// Symbols drawn above their label, in a taller head row; the others hold their label.
bool tall_symbol(ParticipantSymbol s) {
  return s == ParticipantSymbol::Actor || s == ParticipantSymbol::Boundary || s == ParticipantSymbol::Control ||
         s == ParticipantSymbol::Entity;
}

std::string_view block_word(BlockKind k) {
  switch (k) {
    case BlockKind::Loop: return "loop";
    case BlockKind::Alt: return "alt";
    case BlockKind::Opt: return "opt";
    case BlockKind::Par: return "par";
    case BlockKind::Critical: return "critical";
    case BlockKind::Break: return "break";
    case BlockKind::Rect: return "";
  }
  return "";
}

// One drawing of a sequence diagram, in the order it is made: the columns spaced, the events
// down the page, then the frames, boxes, lifelines and bars that span them.
class SequenceDrawing {
 public:
  SequenceDrawing(const SequenceDiagram& s, Canvas& c) : s_(s), c_(c), th_(c.theme), front_(c.svg), n_(s.participants.size()) {}

  // The order matters: frames, boxes and lifelines add to the horizontal range or the back buffer
  // that finish() reads, and what enters the back buffer later covers what came before.
  Drawing draw() {
    space_columns();
    for (const SeqEvent& ev : s_.events) event(ev);
    // Activations never closed by an event end at the last row, before the foot is placed.
    for (std::size_t i = 0; i < n_; ++i)
      while (!col_[i].open.empty()) close_bar(i);
    double foot = y_ + 6;
    draw_frames();
    draw_boxes(foot);
    draw_lifelines(foot);
    draw_bars();
    return finish(foot);
  }

 private:
  const SequenceDiagram& s_;
  Canvas& c_;
  const Theme& th_;
  // Holds what must lie under the arrows and texts: coloured blocks, participant boxes, lifelines
  // and activation bars.
  Svg back_;
  Svg& front_;  // texts go through the canvas into the same buffer
  std::size_t n_;
  std::map<std::string, std::size_t> idx_;
  std::vector<Column> col_;
  double head_h_ = kHeadH;
  // The horizontal range drawn so far. It starts at 0, the centre of the first column, so lo_ is
  // never above 0.
  double lo_ = 0, hi_ = 0;
  // The top of the next free row; each event that takes room moves it down.
  double y_ = 0;
  // Open blocks form a stack with the innermost at the back; end_frame() moves them to the
  // finished list, so inner blocks come before those around them.
  std::vector<Frame> frames_, done_frames_;
  std::vector<std::pair<Box, int>> bars_;  // activation bars and their nesting level
  // One flag for each participant created midway, set until the message that brings in its head.
  std::vector<char> pending_create_;
  // Set by a destroy event and kept until a message to or from destroy_id_ arrives.
  bool destroy_next_ = false;
  std::string destroy_id_;

  void span(double a, double b) {
    lo_ = std::min(lo_, a);
    hi_ = std::max(hi_, b);
  }

  // Every open frame takes in what is drawn from a to b.
  void touch(double a, double b) {
    for (Frame& f : frames_) {
      f.lo = std::min(f.lo, a);
      f.hi = std::max(f.hi, b);
    }
  }

  // Ends the innermost activation of a column and does nothing if none is open. The level is the
  // number of bars around it, and each level shifts the bar 5 to the right: the second of two open
  // bars runs from x to x + 10. A bar stops 4 above the current row but is at least 8 high, so one
  // opened and closed at once can still be seen.
  void close_bar(std::size_t i) {
    if (col_[i].open.empty()) return;
    double start = col_[i].open.back();
    int level = static_cast<int>(col_[i].open.size()) - 1;
    col_[i].open.pop_back();
    bars_.push_back({Box{col_[i].x - kActW / 2 + level * 5, start, kActW, std::max(8.0, y_ - start - 4)}, level});
  }

  // Columns wide enough for their heads, and the head row below the boxes' titles.
  void space_columns() {
    // The index must be filled before column_gaps() and the event handlers look participants up by
    // id.
    for (std::size_t i = 0; i < n_; ++i) idx_[s_.participants[i].id] = i;
    col_.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) col_[i].w = std::max(90.0, c_.size(s_.participants[i].label).width + 24);
    std::vector<double> gap = column_gaps();
    double x = 0;
    for (std::size_t i = 0; i < n_; ++i) {
      if (i > 0) x += gap[i - 1];
      col_[i].x = x;
    }
    bool any_actor = std::any_of(s_.participants.begin(), s_.participants.end(), [](const Participant& p) { return tall_symbol(p.symbol); });
    // One tall symbol raises the head row for all the participants, so that their heads stay in
    // line.
    head_h_ = any_actor ? kActorH : kHeadH;
    double box_title_h = 0;
    for (const ParticipantBox& b : s_.boxes)
      if (!b.title.empty()) box_title_h = std::max(box_title_h, c_.size(b.title).height + 6);
    double y0 = box_title_h;
    for (std::size_t i = 0; i < n_; ++i) span(col_[i].x - col_[i].w / 2, col_[i].x + col_[i].w / 2);
    y_ = y0 + head_h_ + 18;
    pending_create_.assign(n_, 0);
    for (std::size_t i = 0; i < n_; ++i) {
      col_[i].top = y0;
      if (s_.participants[i].created) pending_create_[i] = 1;
    }
  }

  // Distances between neighbouring centres: wide enough for the heads and for every message
  // and note between them.
  std::vector<double> column_gaps() {
    // The count is unsigned, so subtracting 1 with no participants would wrap round to a huge
    // size.
    std::vector<double> gap(n_ > 0 ? n_ - 1 : 0, 0);
    // Two heads of the minimum width 90 give 45 + 45 + 40 = 130 between their centres.
    for (std::size_t i = 0; i + 1 < n_; ++i) gap[i] = col_[i].w / 2 + col_[i + 1].w / 2 + kMinGap;
    // Makes the distance between two columns at least the given width by widening only the last
    // gap before the right one. With gaps of 130 and 130 and a need of 300, the second becomes
    // 170. Gaps only grow, so needs met earlier stay met.
    auto need = [&](std::size_t a, std::size_t b, double width) {
      if (a > b) std::swap(a, b);
      // The last column has no neighbour to push away; what sticks out there widens the drawing
      // through span() instead.
      if (a == b || b >= n_) return;
      double have = 0;
      for (std::size_t k = a; k < b; ++k) have += gap[k];
      if (have < width) gap[b - 1] += width - have;
    };
    for (const SeqEvent& e : s_.events) {
      if (auto* m = std::get_if<SeqMessage>(&e)) {
        double w = c_.size(m->text).width + 30 + (m->number ? 24 : 0);
        std::size_t a = idx_[m->from], b = idx_[m->to];
        // The loop of a message to itself and its text lie to the right of the column, so they
        // must fit before the next one.
        if (a == b) need(a, a + 1, w + col_[a].w / 2 - 10);
        else need(a, b, w);
      } else if (auto* nt = std::get_if<SeqNote>(&e)) {
        double w = c_.size(nt->text).width + 20;
        std::size_t a = idx_[nt->a];
        if (nt->place == NotePlace::Right) need(a, a + 1, w + 20);
        if (nt->place == NotePlace::Left && a > 0) need(a - 1, a, w + 20);
        // The note reaches 25 past both centres, so less than its full width is needed between
        // them. A text 200 wide makes a note of 220 and needs a gap of 180, and the note drawn
        // then covers 230.
        if (nt->place == NotePlace::Over && !nt->b.empty()) need(a, idx_[nt->b], w - 40);
      }
    }
    return gap;
  }

  // A participant's head: its symbol and label, in the head row starting at `top`.
  void draw_head(std::size_t i, double top) {
    const Participant& p = s_.participants[i];
    const Column& k = col_[i];
    std::string fill = escape(th_.actor_fill), stroke = escape(th_.actor_border);
    double cx = k.x, t = top;
    // Fill and stroke sit on the group and are inherited; parts that are only lines switch the
    // fill off themselves.
    auto symbol = [&](std::string_view kind, const std::string& body) {
      front_.add(fmt::format("<g class=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1.5\">{}</g>\n", kind, fill, stroke, body));
    };
    // Tall symbols leave the switch and get their label underneath; the box-like ones write it in
    // their middle and return.
    switch (p.symbol) {
      case ParticipantSymbol::Actor:
        symbol("actor", fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"7\" stroke-width=\"1\"/>"
                                    "<path d=\"M{},{} V{} M{},{} H{} M{},{} L{},{} M{},{} L{},{}\" fill=\"none\"/>",
                                    num(cx), num(t + 8), num(cx), num(t + 15), num(t + 28), num(cx - 10), num(t + 19), num(cx + 10), num(cx),
                                    num(t + 28), num(cx - 9), num(t + 38), num(cx), num(t + 28), num(cx + 9), num(t + 38)));
        break;
      case ParticipantSymbol::Boundary:
        // A circle held by a line to a post on its left.
        symbol("boundary", fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"12\"/><path d=\"M{},{} V{} M{},{} H{}\" fill=\"none\"/>", num(cx + 5),
                                       num(t + 19), num(cx - 19), num(t + 7), num(t + 31), num(cx - 19), num(t + 19), num(cx - 7), num(t + 19)));
        break;
      case ParticipantSymbol::Control:
        // A circle with an arrow head on its top, turning to the left.
        symbol("control", fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"12\"/><path d=\"M{},{} L{},{} L{},{}\" fill=\"none\"/>", num(cx),
                                      num(t + 20), num(cx + 5), num(t + 3), num(cx - 1), num(t + 8), num(cx + 5), num(t + 13)));
        break;
      case ParticipantSymbol::Entity:
        // A circle standing on a line.
        symbol("entity", fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"12\"/><path d=\"M{},{} H{}\" fill=\"none\"/>", num(cx), num(t + 17),
                                     num(cx - 13), num(t + 32), num(cx + 13), num(t + 32)));
        break;
      case ParticipantSymbol::Box:
      case ParticipantSymbol::Database:
      case ParticipantSymbol::Collections:
      case ParticipantSymbol::Queue: {
        // Box-like heads keep their height of 40 and are centred in the row: in one of 58 they
        // start 9 below its top.
        double h = kHeadH, y = top + (head_h_ - kHeadH) / 2, x = k.x - k.w / 2, w = k.w;
        if (p.symbol == ParticipantSymbol::Database) {
          // A cylinder standing up: its top rim seen whole, its bottom rim's front half.
          symbol("database", fmt::format("<path d=\"M{},{} A{},6 0 0 0 {},{} V{} A{},6 0 0 1 {},{} Z\"/>"
                                         "<path d=\"M{},{} A{},6 0 0 1 {},{}\" fill=\"none\"/>",
                                         num(x), num(y + 6), num(w / 2), num(x + w), num(y + 6), num(y + h - 6), num(w / 2), num(x), num(y + h - 6),
                                         num(x), num(y + 6), num(w / 2), num(x + w), num(y + 6)));
        } else if (p.symbol == ParticipantSymbol::Queue) {
          // A cylinder lying down, its right rim seen whole.
          symbol("queue", fmt::format("<path d=\"M{},{} H{} A8,{} 0 0 1 {},{} H{} A8,{} 0 0 1 {},{} Z\"/>"
                                      "<path d=\"M{},{} A8,{} 0 0 0 {},{}\" fill=\"none\"/>",
                                      num(x + 8), num(y), num(x + w - 8), num(h / 2), num(x + w - 8), num(y + h), num(x + 8), num(h / 2), num(x + 8),
                                      num(y), num(x + w - 8), num(y), num(h / 2), num(x + w - 8), num(y + h)));
        } else if (p.symbol == ParticipantSymbol::Collections) {
          // A box with another one behind it.
          symbol("collections", fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" stroke-width=\"1\"/>"
                                            "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" stroke-width=\"1\"/>",
                                            num(x + 5), num(y - 5), num(w), num(h), num(x), num(y), num(w), num(h)));
        } else {
          front_.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(x),
                                 num(y), num(w), num(h), fill, stroke));
        }
        c_.label_at(k.x, y + h / 2, p.label);
        return;
      }
    }
    c_.label(cx, t + 40, p.label);
  }

  // Sends each event to its handler. Every handler works from y_ and the open bars and frames as
  // the events before left them, so events must come in the order of the diagram.
  void event(const SeqEvent& ev) {
    if (auto* m = std::get_if<SeqMessage>(&ev)) {
      message(*m);
    } else if (auto* nt = std::get_if<SeqNote>(&ev)) {
      note(*nt);
    } else if (auto* act = std::get_if<SeqActivate>(&ev)) {
      std::size_t k = idx_.at(act->id);
      // After a message the row stands 14 below its line, so the bar starts 4 below that line.
      if (act->on) col_[k].open.push_back(y_ - 10);
      else close_bar(k);
    } else if (auto* bs = std::get_if<SeqBlockStart>(&ev)) {
      Frame f;
      f.kind = bs->kind;
      f.label = bs->label;
      f.top = y_;
      f.depth = static_cast<int>(frames_.size());
      frames_.push_back(f);
      // A Rect block has no tag or label to show and needs only a small margin; the others leave
      // room for a line of text.
      y_ += bs->kind == BlockKind::Rect ? 10 : c_.size("X").height + 14;
    } else if (auto* el = std::get_if<SeqBlockElse>(&ev)) {
      if (!frames_.empty()) frames_.back().dividers.emplace_back(y_, el->label);
      y_ += c_.size("X").height + 12;
    } else if (std::holds_alternative<SeqBlockEnd>(ev)) {
      end_frame();
    } else if (auto* ds = std::get_if<SeqDestroy>(&ev)) {
      // Covers both orders of writing: the end is set at the message just drawn, and a later
      // message to or from the participant moves it down to its own line.
      destroy_next_ = true;
      destroy_id_ = ds->id;
      std::size_t k = idx_.at(ds->id);
      // "destroy" right after the last message to it ends the line there.
      col_[k].end = y_ - 14;
    }
  }

  // Draws one message: its text first, then the line below it, with y_ standing on the line while
  // the ends are drawn. Bars are opened and closed only after the line is placed, so the arrow
  // stops at the bars that were open before it.
  void message(const SeqMessage& m) {
    std::size_t a = idx_.at(m.from), b = idx_.at(m.to);
    TextSize ts = c_.size(m.text);
    // The new head is centred on the arrow, so its upper half needs room above. A message from the
    // participant to itself does not bring in the head.
    if (pending_create_[b] && a != b) y_ += head_h_ / 2;
    double text_top = y_;
    y_ += (m.text.empty() ? 0 : ts.height) + 6;
    bool self = a == b;
    // The distance from the centre to the right edge of the innermost bar: 5 with one bar open, 10
    // with two.
    double side_a = col_[a].open.empty() ? 0 : kActW / 2 + (static_cast<double>(col_[a].open.size()) - 1) * 5;
    double side_b = col_[b].open.empty() ? 0 : kActW / 2 + (static_cast<double>(col_[b].open.size()) - 1) * 5;
    double xa = col_[a].x, xb = col_[b].x;
    Point start, end;
    std::string dash = m.line == SeqLine::Dotted ? " stroke-dasharray=\"4 3\"" : "";
    if (pending_create_[b] && !self) {
      // The created participant's head stands at this message; the arrow meets its side.
      double top = y_ - head_h_ / 2;
      col_[b].top = top;
      pending_create_[b] = 0;
      draw_head(b, top);
      // The arrow ends on the side of the head that faces the sender, and no bar offset applies
      // there.
      xb = xb + (xa < xb ? -col_[b].w / 2 : col_[b].w / 2);
      side_b = 0;
    }
    if (self) {
      double x1 = xa + side_a;
      double h = 22;
      start = Point{x1, y_};
      end = Point{x1, y_ + h};
      front_.add(fmt::format("<path d=\"M{},{} C{},{} {},{} {},{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", num(x1),
                             num(y_), num(x1 + 45), num(y_ - 6), num(x1 + 45), num(y_ + h + 6), num(x1), num(y_ + h),
                             escape(th_.line), dash));
      if (!m.text.empty()) c_.label(x1 + 8, text_top, m.text, {}, 1.0, false, "start");
      span(x1, x1 + 50 + ts.width);
      touch(x1 - 10, std::max(x1 + 50, x1 + 8 + ts.width));
      // The loop ends 22 lower, so a bar opened by this message starts at the loop's end.
      y_ += h;
    } else {
      double dir = xb > xa ? 1 : -1;
      start = Point{xa + dir * side_a, y_};
      end = Point{xb - dir * side_b, y_};
      front_.add(fmt::format("<path d=\"M{},{} H{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", num(start.x), num(y_),
                             num(end.x), escape(th_.line), dash));
      if (!m.text.empty()) c_.label((xa + xb) / 2, text_top, m.text);
      // No span() is needed here, since both columns already lie within the drawing's range; only
      // the open frames must take in the message.
      touch(std::min(xa, xb) - 10, std::max(xa, xb) + 10);
    }
    message_ends(m, self, start, end);
    c_.skeleton.edges.push_back({m.from, m.to, m.text, start, end});
    if (m.activate_target) col_[b].open.push_back(y_);
    if (m.deactivate_source) close_bar(a);
    // Undone by the subtraction of 14 below, which gives a destroyed lifeline the y of this
    // message's line.
    y_ += 14;
    if (destroy_next_) {
      std::size_t k = idx_.at(destroy_id_);
      if (k == a || k == b) {
        col_[k].end = y_ - 14;
        destroy_next_ = false;
      }
    }
  }

  // A half head at `tip`, on the side of the line above it or below it.
  void half_head(Point tip, Point from, bool top, bool filled) {
    double dx = tip.x - from.x, dy = tip.y - from.y, len = std::hypot(dx, dy);
    // Without a length there is no direction to turn the head to, and the division would fail.
    if (len < 1e-6) return;
    dx /= len;
    dy /= len;
    // For a line to the right the normal comes out pointing down, as y grows downwards, and is
    // flipped. For a vertical line the one pointing left is taken. The lower half head then simply
    // uses the opposite one.
    double nx = -dy, ny = dx;  // a normal, turned to point up the page
    if (ny > 0 || (ny == 0 && nx > 0)) nx = -nx, ny = -ny;
    if (!top) nx = -nx, ny = -ny;
    // The wing lies 10 back along the line and 6 to the side: for an upper head pointing right it
    // is at 10 left of the tip and 6 above it.
    Point base{tip.x - dx * 10, tip.y - dy * 10}, wing{base.x + nx * 6, base.y + ny * 6};
    std::string line = escape(th_.line);
    if (filled)
      front_.add(fmt::format("<path class=\"half-head\" d=\"M{} L{} L{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", points({tip}),
                             points({wing}), points({base}), line, line));
    else
      front_.add(fmt::format("<path class=\"stick-head\" d=\"M{} L{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/>\n", points({wing}),
                             points({tip}), line));
  }

  // The message's arrow heads and its number.
  void message_ends(const SeqMessage& m, bool self, Point start, Point end) {
    // A loop has no straight line between its ends, so a point just to the right of the end stands
    // in for the direction in which the curve arrives.
    Point from_dir = self ? Point{end.x + 10, end.y + 3} : start;
    Point tip = end;
    if (m.head_at_sender) {
      tip = start;
      from_dir = self ? Point{start.x + 10, start.y - 3} : end;
    }
    switch (m.head) {
      case SeqHead::Arrow: draw_mark(front_, Mark::Arrow, tip, from_dir, th_.line, th_.line, 10); break;
      case SeqHead::Cross: draw_mark(front_, Mark::Cross, tip, from_dir, th_.line, th_.line, 10); break;
      case SeqHead::Open: draw_mark(front_, Mark::OpenArrow, tip, from_dir, th_.line, th_.line, 9); break;
      case SeqHead::HalfTop: half_head(tip, from_dir, true, true); break;
      case SeqHead::HalfBottom: half_head(tip, from_dir, false, true); break;
      case SeqHead::StickTop: half_head(tip, from_dir, true, false); break;
      case SeqHead::StickBottom: half_head(tip, from_dir, false, false); break;
      case SeqHead::None: break;
    }
    // This arrow at the sender comes on top of the head chosen above, which stays at its own end.
    if (m.both_ends) draw_mark(front_, Mark::Arrow, start, self ? Point{start.x + 10, start.y - 3} : end, th_.line, th_.line, 10);
    // The disc is drawn after the line and covers its start. Its text goes straight to the buffer,
    // in the background colour, and is therefore added to the skeleton's texts by hand. Numbers of
    // 0 or less draw nothing.
    if (m.number > 0) {
      front_.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"9\" fill=\"{}\" stroke=\"none\"/>\n", num(start.x), num(start.y),
                             escape(th_.line)));
      std::string label = std::to_string(m.number);
      double sz = c_.font_size * 0.75;
      front_.text(start.x, start.y - c_.measure.line_height(sz) / 2, label, "middle", sz, c_.measure.line_height(sz),
                  c_.measure.ascent(sz), th_.background, true);
      c_.skeleton.texts.push_back(label);
    }
  }

  // Places a note beside its column, 12 away from the lifeline, or over one or two columns. Over
  // two it stretches 25 past both centres, whichever is named first, and grows further if the text
  // needs it; over one it is centred on the lifeline.
  void note(const SeqNote& nt) {
    TextSize ts = c_.size(nt.text);
    std::size_t a = idx_.at(nt.a);
    double w = ts.width + 20, h = ts.height + 12, left;
    if (nt.place == NotePlace::Left) {
      left = col_[a].x - 12 - w;
    } else if (nt.place == NotePlace::Right) {
      left = col_[a].x + 12;
    } else {
      std::size_t b = nt.b.empty() ? a : idx_.at(nt.b);
      double l = std::min(col_[a].x, col_[b].x), r = std::max(col_[a].x, col_[b].x);
      if (a != b) {
        l -= 25;
        r += 25;
      }
      w = std::max(w, r - l);
      left = (l + r) / 2 - w / 2;
    }
    front_.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(left),
                           num(y_), num(w), num(h), escape(th_.note_fill), escape(th_.note_border)));
    c_.label(left + w / 2, y_ + 6, nt.text);
    span(left, left + w);
    touch(left - 8, left + w + 8);
    y_ += h + 12;
  }

  // Closes the innermost block, or does nothing if none is open. Its final width is settled here,
  // so that the blocks around it can still grow to hold it.
  void end_frame() {
    if (frames_.empty()) return;
    Frame f = frames_.back();
    frames_.pop_back();
    // Must stay the last divider: draw_frames() takes its y as the bottom and leaves it out when
    // it draws the dividing lines.
    f.dividers.emplace_back(y_ + 4, "\x01");  // the frame's bottom
    // Nothing was drawn inside the block, so it spans all the columns.
    if (f.lo > f.hi) {
      f.lo = n_ ? col_[0].x - 20 : 0;
      f.hi = n_ ? col_[n_ - 1].x + 20 : 40;
    }
    // A frame widens for its labels here, before the frames around it take its width.
    if (f.kind != BlockKind::Rect) {
      // The label is centred in the space to the right of the tag, so room is kept for the tag and
      // twice the label.
      double want = c_.size(std::string(block_word(f.kind)), 0.9, true).width + 16 + 2 * (c_.size("[" + f.label + "]").width + 12);
      for (const auto& dv : f.dividers) want = std::max(want, c_.size("[" + dv.second + "]").width + 24);
      // The 8 stands for the 4 that draw_frames() adds on either side. What is missing is split
      // evenly, so the frame stays centred on its contents.
      double have = f.hi - f.lo + 8;
      if (have < want) {
        f.lo -= (want - have) / 2;
        f.hi += (want - have) / 2;
      }
    }
    done_frames_.push_back(f);
    // The margin of 8 keeps nested borders apart, and each block passes its own width on again
    // when it closes.
    for (Frame& outer : frames_) {
      outer.lo = std::min(outer.lo, f.lo - 8);
      outer.hi = std::max(outer.hi, f.hi + 8);
    }
    y_ += 14;
  }

  // Block frames.
  void draw_frames() {
    for (const Frame& f : done_frames_) {
      double bottom = f.dividers.back().first;
      double l = f.lo - 4, r = f.hi + 4;
      span(l, r);
      if (f.kind == BlockKind::Rect) {
        // For a Rect block the label is the fill colour, not a text. It goes to the back buffer so
        // that it doesn't cover messages.
        std::string fill = f.label.empty() ? th_.cluster_fill : f.label;
        back_.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.5\" stroke=\"none\"/>\n", num(l),
                              num(f.top), num(r - l), num(bottom - f.top), escape(fill)));
        continue;
      }
      front_.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(l),
                             num(f.top), num(r - l), num(bottom - f.top), escape(th_.block_border)));
      std::string word(block_word(f.kind));
      TextSize ws = c_.size(word, 0.9, true);
      double tag_w = ws.width + 16, tag_h = ws.height + 4;
      front_.add(fmt::format("<path d=\"M{},{} H{} V{} L{},{} H{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(l), num(f.top),
                             num(l + tag_w), num(f.top + tag_h - 5), num(l + tag_w - 5), num(f.top + tag_h), num(l),
                             escape(th_.block_label_fill), escape(th_.block_border)));
      c_.label(l + tag_w / 2, f.top + 2, word, {}, 0.9, true);
      // The middle of what the tag leaves free: with a frame from 0 to 200 and a tag 40 wide, the
      // label is centred at 120.
      if (!f.label.empty()) c_.label((l + r) / 2 + tag_w / 2, f.top + 2, "[" + f.label + "]");
      for (std::size_t k = 0; k + 1 < f.dividers.size(); ++k) {
        double dy = f.dividers[k].first;
        front_.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", num(l), num(dy), num(r),
                               escape(th_.block_border)));
        if (!f.dividers[k].second.empty()) c_.label((l + r) / 2, dy + 3, "[" + f.dividers[k].second + "]");
      }
    }
  }

  // Participant boxes (groups of participants).
  void draw_boxes(double foot) {
    for (std::size_t bi = 0; bi < s_.boxes.size(); ++bi) {
      double l = 1e18, r = -1e18;
      for (std::size_t i = 0; i < n_; ++i)
        if (s_.participants[i].box == static_cast<int>(bi)) {
          l = std::min(l, col_[i].x - col_[i].w / 2 - 10);
          r = std::max(r, col_[i].x + col_[i].w / 2 + 10);
        }
      // A box without participants keeps its inverted range and is not drawn.
      if (l > r) continue;
      const ParticipantBox& b = s_.boxes[bi];
      std::string fill = b.colour.empty() || b.colour == "transparent" ? "none" : b.colour;
      // The box starts at the page top, above the heads, where space_columns() left room for the
      // titles, and takes in the repeated heads at the foot if there are any.
      back_.add(fmt::format("<rect x=\"{}\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.35\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                            num(l), num(r - l), num(foot + (s_.mirror_actors ? head_h_ : 0) + 4), escape(fill), escape(th_.block_border)));
      c_.label((l + r) / 2, 2, b.title);
      span(l, r);
    }
  }

  // Lifelines, heads and feet.
  void draw_lifelines(double foot) {
    for (std::size_t i = 0; i < n_; ++i) {
      const Participant& p = s_.participants[i];
      // The line starts at the lower edge of the head: for a box-like head in a row of 58 that is
      // (58 + 40) / 2 = 49 below the top, and for a tall one the whole row.
      double top = col_[i].top + (tall_symbol(p.symbol) ? head_h_ : (head_h_ + kHeadH) / 2);
      double bottom = col_[i].end >= 0 ? col_[i].end : foot;
      back_.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"2 2\"/>\n", num(col_[i].x), num(top),
                            num(bottom), escape(th_.activation_border)));
      // The head of a participant created midway was already drawn by the message that created it.
      if (!p.created) draw_head(i, col_[i].top);
      if (col_[i].end >= 0) {
        // A destroyed participant gets a cross at the end of its line in place of a repeated head
        // at the foot.
        draw_mark(front_, Mark::Cross, Point{col_[i].x, bottom + 8}, Point{col_[i].x, bottom}, th_.line, th_.line, 16);
      } else if (s_.mirror_actors) {
        draw_head(i, foot);
      }
      c_.skeleton.nodes.push_back({p.id, p.label, Box{col_[i].x - col_[i].w / 2, col_[i].top, col_[i].w, foot + head_h_ - col_[i].top}});
    }
  }

  // Bars enter the back buffer after the lifelines, which they cover, and stay under the arrows.
  void draw_bars() {
    for (const auto& [b, level] : bars_)
      back_.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                            num(b.w), num(b.h), escape(th_.activation_fill), escape(th_.activation_border)));
  }

  // Everything moves right so the leftmost drawing starts at 0.
  Drawing finish(double foot) {
    double height = foot + (s_.mirror_actors ? head_h_ : 16);
    // The shift is zero or positive, because the range starts at 0 and only widens.
    double dx = -lo_;
    Drawing out;
    out.svg = fmt::format("<g transform=\"translate({},0)\">\n", num(dx)) + back_.out + front_.out + "</g>\n";
    out.width = hi_ - lo_;
    out.height = height;
    // The group's transform moves only the SVG, so the skeleton's boxes and edge ends get the same
    // shift in their own numbers.
    for (Skeleton::Node& k : c_.skeleton.nodes) k.box.x += dx;
    for (Skeleton::Edge& e : c_.skeleton.edges) {
      e.start.x += dx;
      e.end.x += dx;
    }
    // Moving the skeleton out empties the canvas's own, so this has to come after the last use of
    // it.
    out.skeleton = std::move(c_.skeleton);
    return out;
  }
};

}  // namespace

// The diagram's body must hold a SequenceDiagram; std::get throws for another kind.
orv::Result<Drawing> draw_sequence(const Diagram& d, Canvas& c) {
  return SequenceDrawing(std::get<SequenceDiagram>(d.body), c).draw();
}

}  // namespace orv_mermaid
