// Sequence diagrams: participant columns spaced by the messages between them, one row per
// message or note, activation bars, block frames and the participants again at the foot.
#include <orv_mermaid/canvas.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace orv_mermaid {
namespace {

constexpr double kHeadH = 40, kActorH = 58, kMinGap = 40, kActW = 10;

struct Column {
  double x = 0, w = 0;
  double top = 0;        // y of its head box
  double end = -1;       // y where a destroyed lifeline stops
  std::vector<double> open;  // activation starts
};

struct Frame {
  BlockKind kind;
  std::string label;
  double top = 0;
  double lo = 1e18, hi = -1e18;
  std::vector<std::pair<double, std::string>> dividers;
  int depth = 0;
};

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

}  // namespace

orv::Result<Drawing> draw_sequence(const Diagram& d, Canvas& c) {
  const SequenceDiagram& s = std::get<SequenceDiagram>(d.body);
  const Theme& th = c.theme;
  std::map<std::string, std::size_t> idx;
  for (std::size_t i = 0; i < s.participants.size(); ++i) idx[s.participants[i].id] = i;
  std::size_t n = s.participants.size();
  std::vector<Column> col(n);
  for (std::size_t i = 0; i < n; ++i) col[i].w = std::max(90.0, c.size(s.participants[i].label).width + 24);
  // Distances between neighbouring centres: wide enough for the heads and for every message
  // and note between them.
  std::vector<double> gap(n > 0 ? n - 1 : 0, 0);
  for (std::size_t i = 0; i + 1 < n; ++i) gap[i] = col[i].w / 2 + col[i + 1].w / 2 + kMinGap;
  auto need = [&](std::size_t a, std::size_t b, double width) {
    if (a > b) std::swap(a, b);
    if (a == b || b >= n) return;
    double have = 0;
    for (std::size_t k = a; k < b; ++k) have += gap[k];
    if (have < width) gap[b - 1] += width - have;
  };
  for (const SeqEvent& e : s.events) {
    if (auto* m = std::get_if<SeqMessage>(&e)) {
      double w = c.size(m->text).width + 30 + (m->number ? 24 : 0);
      std::size_t a = idx[m->from], b = idx[m->to];
      if (a == b) need(a, a + 1, w + col[a].w / 2 - 10);
      else need(a, b, w);
    } else if (auto* nt = std::get_if<SeqNote>(&e)) {
      double w = c.size(nt->text).width + 20;
      std::size_t a = idx[nt->a];
      if (nt->place == NotePlace::Right) need(a, a + 1, w + 20);
      if (nt->place == NotePlace::Left && a > 0) need(a - 1, a, w + 20);
      if (nt->place == NotePlace::Over && !nt->b.empty()) need(a, idx[nt->b], w - 40);
    }
  }
  double x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) x += gap[i - 1];
    col[i].x = x;
  }
  bool any_actor = std::any_of(s.participants.begin(), s.participants.end(), [](const Participant& p) { return p.actor; });
  double head_h = any_actor ? kActorH : kHeadH;
  double box_title_h = 0;
  for (const ParticipantBox& b : s.boxes)
    if (!b.title.empty()) box_title_h = std::max(box_title_h, c.size(b.title).height + 6);
  double y0 = box_title_h;

  Svg back;
  Svg& front = c.svg;  // texts go through the canvas into the same buffer
  double lo = 0, hi = 0;
  auto span = [&](double a, double b) {
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  };
  for (std::size_t i = 0; i < n; ++i) span(col[i].x - col[i].w / 2, col[i].x + col[i].w / 2);

  auto draw_head = [&](std::size_t i, double top) {
    const Participant& p = s.participants[i];
    const Column& k = col[i];
    if (p.actor) {
      double cx = k.x, t = top;
      front.add(fmt::format(
          "<g class=\"actor\"><circle cx=\"{}\" cy=\"{}\" r=\"7\" fill=\"{}\" stroke=\"{}\"/>"
          "<path d=\"M{},{} V{} M{},{} H{} M{},{} L{},{} M{},{} L{},{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"/></g>\n",
          num(cx), num(t + 8), escape(th.actor_fill), escape(th.actor_border), num(cx), num(t + 15), num(t + 28), num(cx - 10),
          num(t + 19), num(cx + 10), num(cx), num(t + 28), num(cx - 9), num(t + 38), num(cx), num(t + 28), num(cx + 9), num(t + 38),
          escape(th.actor_border)));
      c.label(cx, t + 40, p.label);
    } else {
      double h = kHeadH, t = top + (head_h - kHeadH) / 2;
      front.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"3\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                            num(k.x - k.w / 2), num(t), num(k.w), num(h), escape(th.actor_fill), escape(th.actor_border)));
      c.label_at(k.x, t + h / 2, p.label);
    }
  };

  double y = y0 + head_h + 18;
  std::vector<Frame> frames, done_frames;
  std::vector<std::pair<Box, int>> bars;  // activation bars and their nesting level
  std::vector<char> pending_create(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    col[i].top = y0;
    if (s.participants[i].created) pending_create[i] = 1;
  }
  auto touch = [&](double a, double b) {
    for (Frame& f : frames) {
      f.lo = std::min(f.lo, a);
      f.hi = std::max(f.hi, b);
    }
  };
  auto close_bar = [&](std::size_t i) {
    if (col[i].open.empty()) return;
    double start = col[i].open.back();
    int level = static_cast<int>(col[i].open.size()) - 1;
    col[i].open.pop_back();
    bars.push_back({Box{col[i].x - kActW / 2 + level * 5, start, kActW, std::max(8.0, y - start - 4)}, level});
  };
  bool destroy_next = false;
  std::string destroy_id;
  for (const SeqEvent& ev : s.events) {
    if (auto* m = std::get_if<SeqMessage>(&ev)) {
      std::size_t a = idx.at(m->from), b = idx.at(m->to);
      TextSize ts = c.size(m->text);
      if (pending_create[b] && a != b) y += head_h / 2;
      double text_top = y;
      y += (m->text.empty() ? 0 : ts.height) + 6;
      bool self = a == b;
      double side_a = col[a].open.empty() ? 0 : kActW / 2 + (static_cast<double>(col[a].open.size()) - 1) * 5;
      double side_b = col[b].open.empty() ? 0 : kActW / 2 + (static_cast<double>(col[b].open.size()) - 1) * 5;
      double xa = col[a].x, xb = col[b].x;
      Point start, end;
      std::string dash = m->line == SeqLine::Dotted ? " stroke-dasharray=\"4 3\"" : "";
      if (pending_create[b] && !self) {
        // The created participant's head stands at this message; the arrow meets its side.
        double top = y - head_h / 2;
        col[b].top = top;
        pending_create[b] = 0;
        draw_head(b, top);
        xb = xb + (xa < xb ? -col[b].w / 2 : col[b].w / 2);
        side_b = 0;
      }
      if (self) {
        double x1 = xa + side_a;
        double h = 22;
        start = Point{x1, y};
        end = Point{x1, y + h};
        front.add(fmt::format("<path d=\"M{},{} C{},{} {},{} {},{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", num(x1),
                              num(y), num(x1 + 45), num(y - 6), num(x1 + 45), num(y + h + 6), num(x1), num(y + h),
                              escape(th.line), dash));
        if (!m->text.empty()) c.label(x1 + 8, text_top, m->text, {}, 1.0, false, "start");
        span(x1, x1 + 50 + ts.width);
        touch(x1 - 10, std::max(x1 + 50, x1 + 8 + ts.width));
        y += h;
      } else {
        double dir = xb > xa ? 1 : -1;
        start = Point{xa + dir * side_a, y};
        end = Point{xb - dir * side_b, y};
        front.add(fmt::format("<path d=\"M{},{} H{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1.5\"{}/>\n", num(start.x), num(y),
                              num(end.x), escape(th.line), dash));
        if (!m->text.empty()) c.label((xa + xb) / 2, text_top, m->text);
        touch(std::min(xa, xb) - 10, std::max(xa, xb) + 10);
      }
      Point from_dir = self ? Point{end.x + 10, end.y + 3} : start;
      switch (m->head) {
        case SeqHead::Arrow: draw_mark(front, Mark::Arrow, end, from_dir, th.line, th.line, 10); break;
        case SeqHead::Cross: draw_mark(front, Mark::Cross, end, from_dir, th.line, th.line, 10); break;
        case SeqHead::Open: draw_mark(front, Mark::OpenArrow, end, from_dir, th.line, th.line, 9); break;
        case SeqHead::None: break;
      }
      if (m->both_ends) draw_mark(front, Mark::Arrow, start, self ? Point{start.x + 10, start.y - 3} : end, th.line, th.line, 10);
      if (m->number > 0) {
        front.add(fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"9\" fill=\"{}\" stroke=\"none\"/>\n", num(start.x), num(start.y),
                              escape(th.line)));
        std::string label = std::to_string(m->number);
        double sz = c.font_size * 0.75;
        front.text(start.x, start.y - c.measure.line_height(sz) / 2, label, "middle", sz, c.measure.line_height(sz),
                   c.measure.ascent(sz), th.background, true);
        c.skeleton.texts.push_back(label);
      }
      c.skeleton.edges.push_back({m->from, m->to, m->text, start, end});
      if (m->activate_target) col[b].open.push_back(y);
      if (m->deactivate_source) close_bar(a);
      y += 14;
      if (destroy_next) {
        std::size_t k = idx.at(destroy_id);
        if (k == a || k == b) {
          col[k].end = y - 14;
          destroy_next = false;
        }
      }
    } else if (auto* nt = std::get_if<SeqNote>(&ev)) {
      TextSize ts = c.size(nt->text);
      std::size_t a = idx.at(nt->a);
      double w = ts.width + 20, h = ts.height + 12, left;
      if (nt->place == NotePlace::Left) {
        left = col[a].x - 12 - w;
      } else if (nt->place == NotePlace::Right) {
        left = col[a].x + 12;
      } else {
        std::size_t b = nt->b.empty() ? a : idx.at(nt->b);
        double l = std::min(col[a].x, col[b].x), r = std::max(col[a].x, col[b].x);
        if (a != b) {
          l -= 25;
          r += 25;
        }
        w = std::max(w, r - l);
        left = (l + r) / 2 - w / 2;
      }
      front.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(left),
                            num(y), num(w), num(h), escape(th.note_fill), escape(th.note_border)));
      c.label(left + w / 2, y + 6, nt->text);
      span(left, left + w);
      touch(left - 8, left + w + 8);
      y += h + 12;
    } else if (auto* act = std::get_if<SeqActivate>(&ev)) {
      std::size_t k = idx.at(act->id);
      if (act->on) col[k].open.push_back(y - 10);
      else close_bar(k);
    } else if (auto* bs = std::get_if<SeqBlockStart>(&ev)) {
      Frame f;
      f.kind = bs->kind;
      f.label = bs->label;
      f.top = y;
      f.depth = static_cast<int>(frames.size());
      frames.push_back(f);
      y += bs->kind == BlockKind::Rect ? 10 : c.size("X").height + 14;
    } else if (auto* el = std::get_if<SeqBlockElse>(&ev)) {
      if (!frames.empty()) frames.back().dividers.emplace_back(y, el->label);
      y += c.size("X").height + 12;
    } else if (std::holds_alternative<SeqBlockEnd>(ev)) {
      if (frames.empty()) continue;
      Frame f = frames.back();
      frames.pop_back();
      f.dividers.emplace_back(y + 4, "\x01");  // the frame's bottom
      if (f.lo > f.hi) {
        f.lo = n ? col[0].x - 20 : 0;
        f.hi = n ? col[n - 1].x + 20 : 40;
      }
      // A frame widens for its labels here, before the frames around it take its width.
      if (f.kind != BlockKind::Rect) {
        double want = c.size(std::string(block_word(f.kind)), 0.9, true).width + 16 + 2 * (c.size("[" + f.label + "]").width + 12);
        for (const auto& dv : f.dividers) want = std::max(want, c.size("[" + dv.second + "]").width + 24);
        double have = f.hi - f.lo + 8;
        if (have < want) {
          f.lo -= (want - have) / 2;
          f.hi += (want - have) / 2;
        }
      }
      done_frames.push_back(f);
      for (Frame& outer : frames) {
        outer.lo = std::min(outer.lo, f.lo - 8);
        outer.hi = std::max(outer.hi, f.hi + 8);
      }
      y += 14;
    } else if (auto* ds = std::get_if<SeqDestroy>(&ev)) {
      destroy_next = true;
      destroy_id = ds->id;
      std::size_t k = idx.at(ds->id);
      // "destroy" right after the last message to it ends the line there.
      col[k].end = y - 14;
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    while (!col[i].open.empty()) close_bar(i);
  double foot = y + 6;
  // Block frames.
  for (const Frame& f : done_frames) {
    double bottom = f.dividers.back().first;
    double l = f.lo - 4, r = f.hi + 4;
    span(l, r);
    if (f.kind == BlockKind::Rect) {
      std::string fill = f.label.empty() ? th.cluster_fill : f.label;
      back.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.5\" stroke=\"none\"/>\n", num(l),
                           num(f.top), num(r - l), num(bottom - f.top), escape(fill)));
      continue;
    }
    front.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"none\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(l),
                          num(f.top), num(r - l), num(bottom - f.top), escape(th.block_border)));
    std::string word(block_word(f.kind));
    TextSize ws = c.size(word, 0.9, true);
    double tag_w = ws.width + 16, tag_h = ws.height + 4;
    front.add(fmt::format("<path d=\"M{},{} H{} V{} L{},{} H{} Z\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(l), num(f.top),
                          num(l + tag_w), num(f.top + tag_h - 5), num(l + tag_w - 5), num(f.top + tag_h), num(l),
                          escape(th.block_label_fill), escape(th.block_border)));
    c.label(l + tag_w / 2, f.top + 2, word, {}, 0.9, true);
    if (!f.label.empty()) c.label((l + r) / 2 + tag_w / 2, f.top + 2, "[" + f.label + "]");
    for (std::size_t k = 0; k + 1 < f.dividers.size(); ++k) {
      double dy = f.dividers[k].first;
      front.add(fmt::format("<path d=\"M{},{} H{}\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"3 3\"/>\n", num(l), num(dy), num(r),
                            escape(th.block_border)));
      if (!f.dividers[k].second.empty()) c.label((l + r) / 2, dy + 3, "[" + f.dividers[k].second + "]");
    }
  }
  // Participant boxes (groups of participants).
  for (std::size_t bi = 0; bi < s.boxes.size(); ++bi) {
    double l = 1e18, r = -1e18;
    for (std::size_t i = 0; i < n; ++i)
      if (s.participants[i].box == static_cast<int>(bi)) {
        l = std::min(l, col[i].x - col[i].w / 2 - 10);
        r = std::max(r, col[i].x + col[i].w / 2 + 10);
      }
    if (l > r) continue;
    const ParticipantBox& b = s.boxes[bi];
    std::string fill = b.colour.empty() || b.colour == "transparent" ? "none" : b.colour;
    back.add(fmt::format("<rect x=\"{}\" y=\"0\" width=\"{}\" height=\"{}\" fill=\"{}\" fill-opacity=\"0.35\" stroke=\"{}\" stroke-width=\"1\"/>\n",
                         num(l), num(r - l), num(foot + (s.mirror_actors ? head_h : 0) + 4), escape(fill), escape(th.block_border)));
    c.label((l + r) / 2, 2, b.title);
    span(l, r);
  }
  // Lifelines, heads and feet.
  for (std::size_t i = 0; i < n; ++i) {
    const Participant& p = s.participants[i];
    double top = col[i].top + (p.actor ? head_h : (head_h + kHeadH) / 2);
    double bottom = col[i].end >= 0 ? col[i].end : foot;
    back.add(fmt::format("<path d=\"M{},{} V{}\" stroke=\"{}\" stroke-width=\"1\" stroke-dasharray=\"2 2\"/>\n", num(col[i].x), num(top),
                         num(bottom), escape(th.activation_border)));
    if (!p.created) draw_head(i, col[i].top);
    if (col[i].end >= 0) {
      draw_mark(front, Mark::Cross, Point{col[i].x, bottom + 8}, Point{col[i].x, bottom}, th.line, th.line, 16);
    } else if (s.mirror_actors) {
      draw_head(i, foot);
    }
    c.skeleton.nodes.push_back({p.id, p.label, Box{col[i].x - col[i].w / 2, col[i].top, col[i].w, foot + head_h - col[i].top}});
  }
  for (const auto& [b, level] : bars)
    back.add(fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\" stroke=\"{}\" stroke-width=\"1\"/>\n", num(b.x), num(b.y),
                         num(b.w), num(b.h), escape(th.activation_fill), escape(th.activation_border)));
  double height = foot + (s.mirror_actors ? head_h : 16);
  // Everything moves right so the leftmost drawing starts at 0.
  double dx = -lo;
  Drawing out;
  out.svg = fmt::format("<g transform=\"translate({},0)\">\n", num(dx)) + back.out + front.out + "</g>\n";
  out.width = hi - lo;
  out.height = height;
  for (Skeleton::Node& k : c.skeleton.nodes) k.box.x += dx;
  for (Skeleton::Edge& e : c.skeleton.edges) {
    e.start.x += dx;
    e.end.x += dx;
  }
  out.skeleton = std::move(c.skeleton);
  return out;
}

}  // namespace orv_mermaid
