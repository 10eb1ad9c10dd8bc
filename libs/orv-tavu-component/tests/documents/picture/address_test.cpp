// Where a picture's address points: web, data, file and bare-path addresses, and what is refused.

#include <orv_tavu_component/documents/picture/picture.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv_tavu_component::documents::picture {
namespace {

// "web", "nofolder", "file:PATH", "data:TYPE:BYTES" or "refused:MESSAGE".
std::string shown(const PictureSource& s) {
  // The tests run in turn and the last line uses std::get, which throws if the source holds an
  // alternative not named above it, so a new alternative needs its own branch here.
  if (std::holds_alternative<source::Web>(s)) return "web";
  if (std::holds_alternative<source::NoFolder>(s)) return "nofolder";
  if (const auto* f = std::get_if<source::File>(&s)) return "file:" + f->path;
  // The type is printed as its enumerator's number, so the wanted strings depend on the order of
  // that enum: image/png gives 0 and image/jpg gives 1.
  if (const auto* d = std::get_if<source::Data>(&s)) return "data:" + std::to_string(int(d->type)) + ":" + *d->bytes;
  return "refused:" + std::get<source::Refused>(s).message;
}

TEST(PictureAddress, RulesInOrder) {
  struct Case {
    std::string address;
    bool saved;
    std::string want;
  };
  // The media type matches in either case, but the word base64 does not. A query or fragment is
  // cut off before the path is used, and the broken escape in 50%.png stays as written.
  const std::vector<Case> cases{
      {"HTTPS://example.org/a.png", true, "web"},
      {"http://x/y.png", true, "web"},
      {"//cdn.example.org/a.png", true, "web"},
      {"  data:IMAGE/PNG;base64, aGk= ", true, "data:0:hi"},
      {"data:image/jpg;base64,aGk=", true, "data:1:hi"},
      {"data:image/png;BASE64,aGk=", true, "refused:only base64 data addresses draw"},
      {"data:text/plain;base64,aGk=", true, "refused:text/plain is no image type"},
      {"data:image/png;base64", true, "refused:the data address has no comma"},
      {"file:///home/a/b%20c.png", true, "file:/home/a/b c.png"},
      {"file://LocalHost/tmp/x.svg?v=2", true, "file:/tmp/x.svg"},
      {"file://server/share/x.png", true, "refused:files on server are not read"},
      {"file:rel/x.png", true, "file:rel/x.png"},
      {"ftp://x/y.png", true, "refused:ftp://x/y.png is no picture address"},
      {"c:/pictures/x.png", true, "file:/doc/c:/pictures/x.png"},
      {"assets/a%20b.png#frag", true, "file:/doc/assets/a b.png"},
      {"assets/a%20b.png#frag", false, "nofolder"},
      {"/abs/x.png", false, "file:/abs/x.png"},
      {"bad%ff.png", true, "refused:the path is not UTF-8"},
      {"50%.png", true, "file:/doc/50%.png"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each case starts without a folder. Only a relative bare
    // path misses it: the assets address gives nofolder, while /abs/x.png still resolves.
    std::optional<std::filesystem::path> folder;
    if (c.saved) folder = "/doc";
    EXPECT_EQ(shown(read_address(c.address, folder)), c.want) << c.address;
  }
  // A payload that is not Base64 is refused with the decoder's own words.
  EXPECT_TRUE(shown(read_address("data:image/png;base64,a=b", std::nullopt)).starts_with("refused:base64: "));
}

TEST(PictureAddress, SchemesAndPercentDecoding) {
  // A scheme needs at least two characters, which is why c:/pictures/x.png above is read as a path
  // and joined to the folder.
  for (const char* s : {"ab", "svn+ssh", "x-1.y", "A9"}) EXPECT_TRUE(is_scheme(s)) << s;
  for (const char* s : {"", "c", "a b", "é1", "a_b"}) EXPECT_FALSE(is_scheme(s)) << s;
  // %41 gives A and both spellings of %2f give a slash, while %zz and the cut-off %4 are kept as
  // they are.
  EXPECT_EQ(decode_path("%41%2f%2F%zz%4"), "A//%zz%4");
  // UTF-8 is checked on the decoded bytes together: these three make one character, and the first
  // two alone are refused.
  EXPECT_EQ(decode_path("%E2%82%AC").value(), "\xE2\x82\xAC");
  EXPECT_EQ(decode_path("%E2%82").error(), "the path is not UTF-8");
}

}  // namespace
}  // namespace orv_tavu_component::documents::picture
