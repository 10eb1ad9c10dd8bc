// Saving a 1 MiB and a 50 MiB document through the full atomic path against a plain write,
// flush and rename of the same bytes in the same folder, in the same run. Prints the ratio of
// the medians (the goal is at most 1.2).
#include <orv_files/save.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool plain_save(const stdfs::path& target, const std::string& bytes) {
  stdfs::path temp = target.parent_path() / ".plain-save";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok && ::rename(temp.c_str(), target.c_str()) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::string tmpl = (stdfs::temp_directory_path() / "bench-files-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  stdfs::path dir = tmpl;
  int status = 0;
  for (size_t mib : {1, 50}) {
    std::string bytes(mib << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
    const int rounds = mib == 1 ? 31 : 7;
    std::vector<double> full, plain;
    stdfs::path full_target = dir / "full.md", plain_target = dir / "plain.md";
    for (int r = 0; r < rounds; ++r) {
      // Alternate the two so that a drift of the disk touches both alike.
      auto t0 = Clock::now();
      auto w = orv_files::save::write_file_atomically(
          full_target, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, 0);
      auto t1 = Clock::now();
      if (!w) {
        std::fprintf(stderr, "save failed: %s\n", w.error().text().c_str());
        status = 1;
        break;
      }
      if (!plain_save(plain_target, bytes)) {
        std::perror("plain save");
        status = 1;
        break;
      }
      auto t2 = Clock::now();
      full.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      plain.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    if (status != 0) break;
    double f = median(full), p = median(plain);
    std::printf("save %2zu MiB: atomic %.2f ms, plain %.2f ms, ratio %.3f (goal <= 1.2)\n", mib, f, p, f / p);
  }
  std::error_code ec;
  stdfs::remove_all(dir, ec);
  return status;
}
