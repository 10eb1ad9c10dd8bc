// A conversation with a real worker through the client: requests built field by field and
// replies read back, with the checks every test wants (the worker is still there after each).
#pragma once

#include "support.hpp"

#include <orv_pdf_engine/client.hpp>

#include <orv_ipc/payload.hpp>

#include <cstring>
#include <limits>

namespace pdf_test {

inline constexpr std::uint64_t any_revision = std::numeric_limits<std::uint64_t>::max();

// A request payload; documents get their prefix from the constructor.
class Request {
 public:
  Request() = default;
  explicit Request(std::uint64_t handle, std::uint64_t revision = any_revision) { w_.put_u64(handle).put_u64(revision); }
  Request& u64(std::uint64_t v) { w_.put_u64(v); return *this; }
  Request& f32(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    w_.put_u64(bits);
    return *this;
  }
  Request& text(std::string_view t) { w_.put_text(t); return *this; }
  Request& pages(const std::vector<std::uint64_t>& list) {
    w_.put_u64(list.size());
    for (auto p : list) w_.put_u64(p);
    return *this;
  }
  const Bytes& bytes() const { return w_.bytes(); }

 private:
  orv_ipc::PayloadWriter w_;
};

class Session {
 public:
  explicit Session(orv_pdf_engine::PdfClient client) : client_(std::move(client)) {}
  static Session start() {
    auto client = orv_pdf_engine::PdfClient::spawn(ORV_PDF_WORKER_PATH);
    if (!client) ADD_FAILURE() << client.error().text();
    return Session(std::move(*client));
  }

  // One request; a failure that is not the worker's own answer fails the test.
  orv::Result<Bytes> call(std::uint8_t kind, const Request& request) {
    auto reply = client_.call(kind, request.bytes());
    if (!reply) {
      EXPECT_FALSE(reply.error().text().starts_with("the pdf worker")) << "kind " << int(kind) << ": " << reply.error().text();
      EXPECT_FALSE(reply.error().text().empty()) << "kind " << int(kind);
    }
    return reply;
  }
  // The failure text of a request that must fail.
  std::string failure(std::uint8_t kind, const Request& request) {
    auto reply = call(kind, request);
    EXPECT_FALSE(reply) << "kind " << int(kind) << " succeeded";
    return reply ? std::string() : reply.error().text();
  }
  Bytes done(std::uint8_t kind, const Request& request) {
    auto reply = call(kind, request);
    EXPECT_TRUE(reply) << "kind " << int(kind) << ": " << reply.error().text();
    return reply ? *reply : Bytes{};
  }

  std::uint64_t open(const std::filesystem::path& path) {
    auto reply = done(1, Request().text(path.string()));
    orv_ipc::PayloadReader r(reply);
    auto handle = r.get_u64();
    return handle ? *handle : 0;
  }
  // The text of an edit's answer (the revision), after `skip` numbers.
  std::string edit(std::uint8_t kind, const Request& request, int skip = 0) {
    auto reply = call(kind, request);
    EXPECT_TRUE(reply) << "kind " << int(kind) << ": " << reply.error().text();
    if (!reply) return {};
    orv_ipc::PayloadReader r(*reply);
    for (int i = 0; i < skip; ++i) (void)r.get_u64();
    auto text = r.get_text();
    return text ? *text : std::string("?");
  }
  std::uint64_t number(std::uint8_t kind, const Request& request) {
    auto reply = done(kind, request);
    orv_ipc::PayloadReader r(reply);
    auto n = r.get_u64();
    return n ? *n : ~0ull;
  }

  pid_t pid() const { return client_.pid(); }

 private:
  orv_pdf_engine::PdfClient client_;
};

// What a document shows of itself: pages, their boxes and their text.
struct Shape {
  std::uint64_t pages = 0;
  std::vector<float> boxes;
  std::vector<std::string> texts;
  bool operator==(const Shape&) const = default;
};

inline std::string text_of_records(const Bytes& records) {
  std::string text;
  for (std::size_t at = 0; at + 24 <= records.size(); at += 24) {
    std::uint32_t cp;
    std::memcpy(&cp, records.data() + at + 4, 4);
    if (cp < 128) text.push_back(static_cast<char>(cp));
  }
  return text;
}

inline Shape shape_of(Session& s, std::uint64_t handle) {
  Shape shape;
  shape.pages = s.number(3, Request(handle));
  auto boxes = s.done(4, Request(handle).u64(0).u64(shape.pages));
  for (std::size_t at = 0; at + 8 <= boxes.size(); at += 8) {
    float f;
    std::memcpy(&f, boxes.data() + at, 4);
    shape.boxes.push_back(f);
  }
  for (std::uint64_t p = 0; p < shape.pages; ++p) shape.texts.push_back(text_of_records(s.done(6, Request(handle).u64(p))));
  return shape;
}

}  // namespace pdf_test
