// File inspection on zip packages, compound files and flat XML documents made here.
#include <orv_office/inspect.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orv_office::files {
namespace {

namespace stdfs = std::filesystem;

// Builds small zip, compound and flat XML documents as byte strings and checks whether inspection
// reports macros in them. The put helpers append little-endian numbers for zip_of, while
// compound_of and flat_document fill in the other two kinds. The strings go straight to
// inspect_bytes, or through a temporary folder to inspect_file, where the app's formats also
// decide whether a file is read. Damaged input must give an InvalidData error, which is kept apart
// from a clean answer of no macros.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first: 0x12345678 becomes the bytes 78 56 34 12.
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A zip package of stored entries with empty contents: local headers, the central directory
// and its end record. `claimed` overrides the entry count of the end record.
std::string zip_of(const std::vector<std::string>& names, std::optional<std::uint32_t> claimed = std::nullopt) {
  std::string out;
  // Each directory entry must point back at its local header, so the starts are noted while the
  // headers are written.
  std::vector<std::uint32_t> offsets;
  for (const auto& name : names) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    out += "PK\x03\x04";
    // Version, flags, method, time and date; method 0 means stored.
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    // Checksum and both sizes are zero, which is right for empty contents.
    put32(out, 0), put32(out, 0), put32(out, 0);
    put16(out, static_cast<std::uint32_t>(name.size())), put16(out, 0);
    out += name;
  }
  // Taken before the first directory entry, as the end record needs both the start of the
  // directory and, by subtraction, its size.
  auto directory = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += "PK\x01\x02";
    put16(out, 20), put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0);
    put32(out, 0), put32(out, 0), put32(out, 0);
    // The lengths 4 and 3 must match the "XXXX" and "why" appended below; a reader that ignored
    // them would miss the next entry.
    put16(out, static_cast<std::uint32_t>(names[i].size())), put16(out, 4), put16(out, 3);
    put16(out, 0), put16(out, 0), put32(out, 0), put32(out, offsets[i]);
    out += names[i] + "XXXX" + "why";  // the extra field and the comment are stepped over
  }
  auto size = static_cast<std::uint32_t>(out.size()) - directory;
  out += "PK\x05\x06";
  put16(out, 0), put16(out, 0);
  auto count = claimed.value_or(static_cast<std::uint32_t>(names.size()));
  put16(out, count), put16(out, count);
  put32(out, size), put32(out, directory);
  // No archive comment, so the end record is exactly the last 22 bytes. The damage test counts
  // back from the end on that basis.
  put16(out, 0);
  return out;
}

// A compound file of `size` bytes with the macro project's directory entry at `entry`.
std::string compound_of(std::size_t size, std::optional<std::size_t> entry, std::uint16_t name_len = 26, char type = 2) {
  // The size must be at least 8 for the signature, and an entry needs at least 67 bytes from its
  // start, because its type byte lies at offset 66.
  std::string out(size, '\0');
  out.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  if (entry) {
    // The name is twelve UTF-16 characters. The explicit length of 24 is needed because the
    // literal contains zero bytes and would otherwise end after the first letter.
    out.replace(*entry, 24, std::string_view("_\0V\0B\0A\0_\0P\0R\0O\0J\0E\0C\0T\0", 24));
    // The stored length counts the closing zero character as well: 24 + 2 = 26, the default of
    // name_len.
    out[*entry + 64] = static_cast<char>(name_len & 0xFF);
    out[*entry + 65] = static_cast<char>(name_len >> 8);
    out[*entry + 66] = type;
  }
  return out;
}

constexpr const char* kOoo = "http://openoffice.org/2004/office";

// Declares the prefixes office, ooo and other for the body. There is no default namespace, so an
// element without a prefix belongs to none.
std::string flat_document(const std::string& body) {
  return std::string("<?xml version=\"1.0\"?>\n<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:ooo=\"") + kOoo + "\" xmlns:other=\"http://example.org/other\">" + body + "</office:document>\n";
}

TEST(Inspection, LooksIntoBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool macros;
  };
  // A directory slot is 128 bytes, and one that ends exactly at the end of the file is not
  // counted: 512 + 128 = 640 in a file of 640 bytes gives false, as does 896 + 128 = 1024. In the
  // file of 700 bytes the slot at 512 ends at 640, short of the end, and counts.
  const std::vector<Case> cases{
      {"empty", "", false},
      {"white space only", " \n\t\r ", false},
      {"plain text", "# Title\n\nnot <xml/>", false},
      {"zip without macros", zip_of({"mimetype", "word/document.xml"}), false},
      {"zip with a macro project", zip_of({"[Content_Types].xml", "word/vbaProject.bin"}), true},
      {"zip with a Basic library", zip_of({"content.xml", "Basic/Standard/Module1.xml"}), true},
      {"zip names compare with case", zip_of({"basic/x.xml", "xl/VBAPROJECT.BIN", "vbaProject.bin.old"}), false},
      {"zip with no entries", zip_of({}), false},
      {"compound file of 640 bytes", compound_of(640, 512), false},
      {"compound entry at 512", compound_of(1024, 512), true},
      {"compound entry at 768", compound_of(1024, 768), true},
      {"compound entry in the slot that ends the file", compound_of(1024, 896), false},
      {"compound entry of another name length", compound_of(1024, 640, 24), false},
      {"compound entry of another type", compound_of(1024, 640, 26, 1), false},
      {"compound file of an odd length", compound_of(700, 512), true},
      {"compound without the entry", compound_of(4096, std::nullopt), false},
      {"flat XML with a Basic library", flat_document("<office:scripts><ooo:library-embedded ooo:name=\"Standard\"/></office:scripts>"), true},
      {"the same name in another namespace", flat_document("<other:library-embedded/><library-embedded/>"), false},
      {"another prefix for the namespace", std::string("<d xmlns:x=\"") + kOoo + "\"><x:library-embedded/></d>", true},
      {"a mark and blank lines before the first tag",
       "\xEF\xBB\xBF\r\n\n  \t" + flat_document("<ooo:library-embedded/>"), true},
      {"flat XML without macros", flat_document("<office:body/>"), false},
  };
  for (const Case& c : cases) {
    auto r = inspect_bytes(c.bytes);
    // Empty input and plain text must succeed too: content of no known kind is an answer without
    // macros, not an error.
    ASSERT_TRUE(r) << c.name << ": " << r.error().text();
    EXPECT_EQ(r->macros, c.macros) << c.name;
  }
}

TEST(Inspection, RefusesDamagedZipDirectoriesAndBadXml) {
  std::string whole = zip_of({"a.xml", "b.xml"});
  std::string long_name = zip_of({"a.xml"});
  // Offset 28 of a directory entry is the low byte of its name length. The name starts at byte 81
  // of 115, so a length of 127 overruns the file.
  long_name[long_name.find("PK\x01\x02") + 28] = '\x7F';  // the name runs past the end
  std::string far = whole;
  // This is the low byte of the directory's offset in the end record. It changes the offset from
  // 70 to 127; with the directory's 116 bytes that reaches 243, in a file of 208.
  far[far.size() - 6] = '\x7F';  // the directory's offset points beyond the file
  struct Case {
    const char* name;
    std::string bytes, message;
  };
  // The first case has 4 + 17 = 21 bytes, one short of an end record; the second has room for one
  // but no signature. An empty message marks the XML cases.
  const std::vector<Case> cases{
      {"21 bytes", std::string("PK\x03\x04") + std::string(17, '\0'), "a damaged zip directory"},
      {"no end record", std::string("PK\x03\x04") + std::string(40, '\0'), "a damaged zip directory"},
      {"more entries claimed than written", zip_of({"a.xml", "b.xml"}, 3), "a damaged zip directory"},
      {"a name beyond the file", long_name, "a damaged zip directory"},
      {"a directory beyond the file", far, "a damaged zip directory"},
      {"unclosed element", "<a><b></a>", ""},
      {"text after the document", "<a/>trailing<", ""},
  };
  for (const Case& c : cases) {
    auto r = inspect_bytes(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind(), orv::ErrorKind::InvalidData) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().text(), c.message) << c.name;
    } else {
      // The wording of an XML error is left open; only the line number must be in it.
      EXPECT_NE(r.error().text().find("line 1"), std::string::npos) << r.error().text();
    }
  }
}

class InspectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "orv-office-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { stdfs::remove_all(dir); }
  stdfs::path write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when its path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  stdfs::path dir;
  // Opens docx and docm, saves docx, and lists docm as the extension that means macros. The
  // Markdown formats have no such list.
  AppFormats with_docm{{"docx", "docm"}, {"docx"}, std::vector<std::string>{"docm"}};
};

TEST_F(InspectFile, TheMarkdownFormatsNeverRead) {
  // Directories cannot be read as files: an inspection that reads one fails.
  stdfs::create_directory(dir / "package.zip");
  // The first two files do hold macro projects, yet the answer is no macros, because formats
  // without a macro list skip the reading. The missing file and the directory would give errors if
  // they were read.
  for (const stdfs::path& p : {write("macro.docx", zip_of({"word/vbaProject.bin"})), write("old.doc", compound_of(1024, 512)),
                               dir / "missing.md", dir / "package.zip"}) {
    auto r = inspect_file(markdown_formats(), p);
    ASSERT_TRUE(r) << p;
    EXPECT_FALSE(r->macros) << p;
  }
  // The counterpart: with a macro list the same directory is read and fails, which shows that the
  // loop above would have noticed a read.
  EXPECT_FALSE(inspect_file(with_docm, dir / "package.zip"));
}

TEST_F(InspectFile, MacroExtensionsAndPackages) {
  // A directory again, so success proves that the extension alone decided, whatever its case.
  stdfs::create_directory(dir / "unread.DOCM");
  auto by_name = inspect_file(with_docm, dir / "unread.DOCM");
  ASSERT_TRUE(by_name);
  EXPECT_TRUE(by_name->macros);

  // The extension docx is not in the macro list, so here the answer has to come from the package's
  // entries.
  auto package = inspect_file(with_docm, write("report.docx", zip_of({"word/document.xml", "word/vbaProject.bin"})));
  ASSERT_TRUE(package);
  EXPECT_TRUE(package->macros);

  auto missing = inspect_file(with_docm, dir / "gone.docx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), orv::ErrorKind::NotFound);
  EXPECT_EQ(missing.error().text(), (dir / "gone.docx").string() + ": no such file or directory");
}

TEST_F(InspectFile, ExternalEntitiesAreNotLoaded) {
  // Were the entity loaded, the element it holds would count as a macro library.
  write("outside.xml", std::string("<ooo:library-embedded xmlns:ooo=\"") + kOoo + "\"/>");
  // The entity names a file that exists and holds a macro library element, so a false answer
  // cannot come from a missing file.
  std::string doc = "<!DOCTYPE d [<!ENTITY outside SYSTEM \"" + (dir / "outside.xml").string() + "\">]><d>&outside;</d>";
  auto r = inspect_file(with_docm, write("flat.fodt", doc));
  // The unloaded reference must not count as bad XML: inspection still succeeds.
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE(r->macros);
}

}  // namespace
}  // namespace orv_office::files
