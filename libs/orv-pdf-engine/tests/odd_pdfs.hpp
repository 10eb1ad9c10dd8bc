// Files that are large inside, made in memory: a zlib stream of a gibibyte of zeros from a few
// kilobytes, and a cross-reference stream that sends many objects to an object stream lacking
// them. The worker's tests and the open bench read the same files.
#pragma once

#include <fmt/format.h>

#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>

namespace odd_pdfs {

inline std::string stream_object(const std::string& data, const std::string& extra = "") {
  return fmt::format("<< /Length {}{} >>\nstream\n{}\nendstream", data.size(), extra, data);
}

// A zlib stream of `mib` MiB of zero bytes, one compressed 1 MiB block repeated: each block is
// flushed whole, so it compresses the same every time. Empty when zlib refuses.
inline std::string zero_bomb(std::size_t mib) {
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) return {};
  std::string zeros(std::size_t(1) << 20, '\0');
  bool failed = false;
  auto piece = [&](int flush, std::size_t n) {
    std::string out(compressBound(n) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    failed = failed || deflate(&z, flush) == Z_STREAM_ERROR;
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string stream = piece(Z_FULL_FLUSH, zeros.size());
  std::string again = piece(Z_FULL_FLUSH, zeros.size());
  failed = failed || piece(Z_FULL_FLUSH, zeros.size()) != again;
  std::string end = piece(Z_FINISH, 0);
  deflateEnd(&z);
  if (failed) return {};
  for (std::size_t i = 1; i < mib; ++i) stream += again;
  // The end carries the checksum of the blocks deflated; give it the whole stream's.
  uLong block = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.data()),
                        static_cast<uInt>(zeros.size()));
  uLong sum = block;
  for (std::size_t i = 1; i < mib; ++i) sum = adler32_combine(sum, block, static_cast<z_off_t>(zeros.size()));
  for (int i = 0; i < 4; ++i) end[end.size() - 4 + i] = static_cast<char>(sum >> (24 - 8 * i));
  return stream + end;
}

// A one-page file whose cross-reference stream puts `count` objects from `first` (10 or more)
// into an object stream that holds objects 6 and 9 only: the reader finds none of them there.
inline std::string missing_objects(int first, int count) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, std::size_t> offsets;
  auto obj = [&](int num, const std::string& body) {
    offsets[num] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  };
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 6 0 R /Contents 4 0 R >>");
  obj(4, stream_object("1 0 0 rg 10 10 80 80 re f"));
  std::string header = "6 0 9 6 ";
  std::string held = header + "<< >> << >>";
  obj(5, fmt::format("<< /Type /ObjStm /N 2 /First {} /Length {} >>\nstream\n{}\nendstream", header.size(),
                     held.size(), held));
  offsets[7] = out.size();
  int size = std::max(first + count, 10);
  std::string rows;
  auto row = [&](int type, std::uint32_t field, std::uint16_t index) {
    rows.push_back(static_cast<char>(type));
    for (int i = 3; i >= 0; --i) rows.push_back(static_cast<char>(field >> (8 * i)));
    rows.push_back(static_cast<char>(index >> 8));
    rows.push_back(static_cast<char>(index));
  };
  for (int i = 0; i < size; ++i) {
    if (i == 0) row(0, 0, 65535);
    else if (offsets.contains(i)) row(1, static_cast<std::uint32_t>(offsets[i]), 0);
    else if (i == 6) row(2, 5, 0);
    else if (i == 9 || (i >= first && i < first + count)) row(2, 5, 1);
    else row(0, 0, 0);
  }
  uLongf packed_size = compressBound(rows.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
            rows.size(), 9);
  packed.resize(packed_size);
  out += fmt::format(
      "7 0 obj\n<< /Type /XRef /Size {} /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length {} >>\nstream\n", size,
      packed.size());
  out += packed + "\nendstream\nendobj\n" + fmt::format("startxref\n{}\n%%EOF\n", offsets[7]);
  return out;
}

}  // namespace odd_pdfs
