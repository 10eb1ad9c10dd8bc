/*
 * Turns layout requests and results into flat byte strings and back, for the exchange with the
 * layout helper program. Numbers, counts, indexes and flags all travel as doubles in the machine's
 * own byte order, with no field names or version, so both ends must run on the same kind of
 * machine and agree on the field order. Each encoder therefore has to be changed together with its
 * decoder. Writer appends values; Reader takes them off in turn and remembers the first failure.
 */
#include <orv_mermaid/layout_wire.hpp>

#include <cmath>
#include <cstring>

namespace orv_mermaid::wire {
namespace {

class Writer {
 public:
  void put(double v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
  void put_count(std::size_t n) { put(static_cast<double>(n)); }
  // Text goes in as its length and then its raw bytes, unpadded, so doubles after it may lie at
  // any offset.
  void put_text(std::string_view s) {
    put_count(s.size());
    bytes_.append(s);
  }
  void put_points(const std::vector<Point>& ps) {
    put_count(ps.size());
    for (const Point& p : ps) {
      put(p.x);
      put(p.y);
    }
  }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Once bad_ is set it stays set and get returns 0, so a decoder can read straight through and
// check once at the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool bad() const { return bad_; }
  std::string_view rest() const { return bytes_.substr(at_); }
  double get() {
    double v = 0;
    if (bad_ || at_ + sizeof v > bytes_.size()) {
      bad_ = true;
      return 0;
    }
    // Copying rather than casting the pointer is needed because the value may be unaligned.
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    // NaN and infinity also make the message bad, so the range checks in the callers compare
    // finite numbers only.
    if (!std::isfinite(v)) bad_ = true;
    return bad_ ? 0 : v;
  }
  // A count can never be larger than the bytes left, so a broken count allocates nothing.
  std::size_t count() {
    double n = get();
    if (!(n >= 0) || n > static_cast<double>(bytes_.size() - at_) || n != std::floor(n)) {
      bad_ = true;
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
  // Accepts whole numbers from -1, which stands for no cluster, to 1e9, which still fits an int;
  // the check comes before the cast because converting a double out of range is undefined.
  int index() {
    double v = get();
    if (v < -1 || v > 1e9 || v != std::floor(v)) {
      bad_ = true;
      return -1;
    }
    return static_cast<int>(v);
  }
  std::string text() {
    std::size_t n = count();
    if (bad_) return {};
    std::string s(bytes_.substr(at_, n));
    // No bounds check is needed here, as count has already held n to the bytes left.
    at_ += n;
    return s;
  }
  std::vector<Point> points() {
    std::vector<Point> ps(count());
    for (Point& p : ps) {
      p.x = get();
      p.y = get();
    }
    return ps;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

}  // namespace

// The order of the puts is the format that decode_input reads. The clusters' directions and their
// apart and crossing flags, and the nodes' anchor flag, are not sent and come out of decoding with
// their defaults.
std::string encode_input(const LayoutInput& in) {
  Writer w;
  w.put(static_cast<double>(in.direction));
  w.put(in.node_sep);
  w.put(in.rank_sep);
  w.put_count(in.nodes.size());
  for (const LayoutNode& n : in.nodes) {
    w.put(n.w);
    w.put(n.h);
    w.put_text(n.shape);
    w.put(n.cluster);
  }
  w.put_count(in.edges.size());
  for (const LayoutEdge& e : in.edges) {
    // The braces fix the order of the twelve values of an edge; the flag goes last, as 1 or 0.
    for (double v : {static_cast<double>(e.from), static_cast<double>(e.to), e.label_w, e.label_h, static_cast<double>(e.minlen),
                     static_cast<double>(e.head_cluster), static_cast<double>(e.tail_cluster), e.head_label_w, e.head_label_h,
                     e.tail_label_w, e.tail_label_h, e.invisible ? 1.0 : 0.0})
      w.put(v);
  }
  w.put_count(in.clusters.size());
  for (const LayoutCluster& c : in.clusters) {
    w.put(c.parent);
    w.put(c.label_w);
    w.put(c.label_h);
  }
  w.put_count(in.same_rank.size());
  for (auto [a, b] : in.same_rank) {
    w.put(a);
    w.put(b);
  }
  return w.take();
}

orv::Result<LayoutInput> decode_input(std::string_view bytes) {
  Reader r(bytes);
  LayoutInput in;
  double dir = r.get();
  // An empty request reads as direction 0 and passes this test; the check at the end of the
  // function refuses it.
  if (dir < 0 || dir > 3 || dir != std::floor(dir)) return orv::fail(orv::ErrorKind::InvalidData, "a graph layout with an unknown direction");
  in.direction = static_cast<Direction>(static_cast<int>(dir));
  in.node_sep = r.get();
  in.rank_sep = r.get();
  in.nodes.resize(r.count());
  for (LayoutNode& n : in.nodes) {
    n.w = r.get();
    n.h = r.get();
    n.shape = r.text();
    n.cluster = r.index();
  }
  in.edges.resize(r.count());
  for (LayoutEdge& e : in.edges) {
    e.from = r.index();
    e.to = r.index();
    e.label_w = r.get();
    e.label_h = r.get();
    e.minlen = r.index();
    e.head_cluster = r.index();
    e.tail_cluster = r.index();
    e.head_label_w = r.get();
    e.head_label_h = r.get();
    e.tail_label_w = r.get();
    e.tail_label_h = r.get();
    e.invisible = r.get() != 0;
  }
  in.clusters.resize(r.count());
  for (LayoutCluster& c : in.clusters) {
    c.parent = r.index();
    c.label_w = r.get();
    c.label_h = r.get();
  }
  in.same_rank.resize(r.count());
  for (auto& [a, b] : in.same_rank) {
    a = r.index();
    b = r.index();
  }
  // Leftover bytes are refused as well, which catches an encoder that writes more fields than are
  // read here.
  if (r.bad() || !r.rest().empty()) return orv::fail(orv::ErrorKind::InvalidData, "a broken graph layout request");
  return in;
}

// The first value tells the two forms apart: 1 before a layout, 0 before an error's text. The
// error's kind is not sent, so decode_output reports Other.
std::string encode_output(const orv::Result<LayoutOutput>& out) {
  Writer w;
  if (!out) {
    w.put(0);
    w.put_text(out.error().text());
    return w.take();
  }
  w.put(1);
  w.put(out->width);
  w.put(out->height);
  w.put_points(out->centres);
  w.put_count(out->curves.size());
  for (const auto& c : out->curves) w.put_points(c);
  w.put_points(out->labels);
  w.put_points(out->head_labels);
  w.put_points(out->tail_labels);
  w.put_count(out->clusters.size());
  for (const Box& b : out->clusters) {
    w.put(b.x);
    w.put(b.y);
    w.put(b.w);
    w.put(b.h);
  }
  return w.take();
}

orv::Result<LayoutOutput> decode_output(std::string_view bytes) {
  Reader r(bytes);
  double ok = r.get();
  // Fewer than eight bytes means that the helper ended before it wrote a result, which gets a
  // message of its own.
  if (r.bad()) return orv::fail(orv::ErrorKind::Other, "the graph layout ended without a result");
  if (ok == 0) {
    std::string text = r.text();
    if (r.bad()) return orv::fail(orv::ErrorKind::Other, "the graph layout sent a broken result");
    // The text is passed as an argument, not as the format, so braces in it are not taken for
    // placeholders.
    return orv::fail(orv::ErrorKind::Other, "{}", text);
  }
  LayoutOutput out;
  out.width = r.get();
  out.height = r.get();
  out.centres = r.points();
  out.curves.resize(r.count());
  for (auto& c : out.curves) c = r.points();
  out.labels = r.points();
  out.head_labels = r.points();
  out.tail_labels = r.points();
  out.clusters.resize(r.count());
  for (Box& b : out.clusters) {
    b.x = r.get();
    b.y = r.get();
    b.w = r.get();
    b.h = r.get();
  }
  if (r.bad() || !r.rest().empty()) return orv::fail(orv::ErrorKind::Other, "the graph layout sent a broken result");
  return out;
}

}  // namespace orv_mermaid::wire
