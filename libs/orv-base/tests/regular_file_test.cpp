// Reading files that outside input names: regular files up to the cap, their links, and the
// refusals of everything else, told by kind and sentence.
#include <orv/regular_file.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace orv {
namespace {

namespace fs = std::filesystem;

TEST(RegularFile, ReadsUpToTheCapAndRefusesTheRest) {
  const fs::path dir = fs::temp_directory_path() / ("orv-base-regular-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "ten") << "0123456789";
  std::ofstream(dir / "empty");
  fs::create_symlink(dir / "ten", dir / "link");
  fs::create_symlink("/dev/zero", dir / "device-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    size_t cap;
    std::optional<std::string> bytes;  // else the refusal
    ErrorKind kind = ErrorKind::Other;
    std::string error = {};
  } cases[] = {
      {dir / "ten", 10, "0123456789"},
      {dir / "ten", 64 << 20, "0123456789"},
      {dir / "empty", 0, ""},
      {dir / "link", 10, "0123456789"},
      {dir / "ten", 9, std::nullopt, ErrorKind::InvalidData, "larger than 9 bytes"},
      // The kernel's files say they are empty: the cap holds while they are read.
      {"/proc/self/maps", 16, std::nullopt, ErrorKind::InvalidData, "larger than 16 bytes"},
      {"/dev/zero", 64 << 20, std::nullopt, ErrorKind::Unsupported, "not a regular file"},
      {dir / "device-link", 64 << 20, std::nullopt, ErrorKind::Unsupported, "not a regular file"},
      {dir / "pipe", 64 << 20, std::nullopt, ErrorKind::Unsupported, "not a regular file"},
      {dir / "folder", 64 << 20, std::nullopt, ErrorKind::Unsupported, "not a regular file"},
      {dir / "absent", 64 << 20, std::nullopt, ErrorKind::NotFound, "no such file or directory"},
  };
  for (const Case& c : cases) {
    auto got = read_regular_file(c.path, c.cap);
    if (c.bytes) {
      ASSERT_TRUE(got) << c.path << ": " << got.error().text();
      EXPECT_EQ(*got, *c.bytes) << c.path;
    } else {
      ASSERT_FALSE(got) << c.path;
      EXPECT_EQ(got.error().kind(), c.kind) << c.path;
      EXPECT_EQ(got.error().text(), c.error) << c.path;
    }
  }
  // The cap is worded in MiB where it is whole ones.
  std::ofstream(dir / "big").write(std::string((1 << 20) + 1, 'x').data(), (1 << 20) + 1);
  auto big = read_regular_file(dir / "big", 1 << 20);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "larger than 1 MiB");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orv
