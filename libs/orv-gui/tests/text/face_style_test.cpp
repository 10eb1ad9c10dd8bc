// The weight and slant read from a font file's own tables, against what Qt makes of the same
// file, and the files those tables cannot be read from.
#include "../support/text_fonts_fixture.hpp"

#include <orv/file_io.hpp>
#include <orv_gui/text/font.hpp>

#include <QByteArray>
#include <QRawFont>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace orv_gui {
namespace {

namespace fs = std::filesystem;

// One read of the whole file: the pinned faces are 100 MB, which a character at a time took most
// of this program's run.
std::vector<std::byte> face_file_bytes(const fs::path& p) {
  orv::Result<std::string> read = orv::read_file(p);
  EXPECT_TRUE(read) << p;
  if (!read) return {};
  std::vector<std::byte> out(read->size());
  std::memcpy(out.data(), read->data(), read->size());
  return out;
}

// Every face of the pinned fonts, upright and slanted, light to bold, single files and collections.
TEST(FaceStyle, AgreesWithQtOnEveryPinnedFace) {
  (void)testing::pinned_text_system();  // starts Qt under the pinned configuration
  size_t checked = 0;
  bool slanted = false, heavy = false;
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/opentype/noto"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string ext = entry.path().extension().string();
      if (ext != ".ttf" && ext != ".ttc" && ext != ".otf") continue;
      std::vector<std::byte> bytes = face_file_bytes(entry.path());
      QRawFont raw(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), 12);
      ASSERT_TRUE(raw.isValid()) << entry.path();
      auto style = read_face_style(bytes);
      ASSERT_TRUE(style) << entry.path();
      EXPECT_EQ(style->weight, raw.weight()) << entry.path();
      EXPECT_EQ(style->italic, raw.style() != QFont::StyleNormal) << entry.path();
      slanted = slanted || style->italic;
      heavy = heavy || style->weight >= 700;
      ++checked;
    }
  }
  // The comparison means something only if the faces differ.
  EXPECT_TRUE(checked > 0 && slanted && heavy);
}

TEST(FaceStyle, FilesWithoutTheTablesGiveNothing) {
  std::vector<std::byte> good = face_file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_GT(good.size(), 1024u);
  auto cut = [&](size_t n) { return std::vector<std::byte>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  // The weight table's record pointing past the end of the file.
  std::vector<std::byte> far_table = good;
  size_t tables = (std::to_integer<size_t>(good[4]) << 8) | std::to_integer<size_t>(good[5]);
  for (size_t i = 0; i < tables; ++i) {
    if (std::memcmp(&good[12 + 16 * i], "OS/2", 4) != 0) continue;
    for (size_t b = 0; b < 4; ++b) far_table[12 + 16 * i + 8 + b] = std::byte{0xff};
  }
  std::vector<std::byte> collection_out_of_file(16, std::byte{0});
  const char ttcf[] = "ttcf";
  std::memcpy(collection_out_of_file.data(), ttcf, 4);
  collection_out_of_file[12] = std::byte{0x7f};
  struct Case {
    const char* what;
    std::vector<std::byte> bytes;
  } cases[] = {
      {"empty", {}},
      {"the header only", cut(12)},
      {"cut inside the table records", cut(40)},
      {"not a font", std::vector<std::byte>(4096, std::byte{'x'})},
      {"a collection whose first face lies outside it", collection_out_of_file},
      {"its weight table past the end", far_table},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_face_style(c.bytes)) << c.what;
  EXPECT_EQ(read_face_style(good), (FaceStyle{400, false}));
}

}  // namespace
}  // namespace orv_gui
