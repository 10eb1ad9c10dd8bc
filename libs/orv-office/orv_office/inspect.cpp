/*
 * Decides whether a document carries macros by looking at its bytes. `inspect_file` first tries to
 * answer from the extension and reads the file only if that fails; `inspect_bytes` then picks the
 * zip, compound-file or XML scan from the leading bytes. A scan that cannot follow its input
 * returns an error, which is different from an answer of no macros. Content of no known kind
 * counts as having none.
 */
#include <orv_office/inspect.hpp>

#include <orv/file_io.hpp>
#include <orv/shared_library.hpp>

#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace orv_office::files {
namespace {

namespace stdfs = std::filesystem;

// The namespace that office documents bind to the prefix "ooo".
constexpr std::string_view kOooNamespace = "http://openoffice.org/2004/office";
// Pins the length so that a slip in the text, which is compared whole, fails the build.
static_assert(kOooNamespace.size() == 33);

// The stream name "_VBA_PROJECT" in UTF-16 little-endian.
constexpr std::string_view kVbaNeedle{"_\0V\0B\0A\0_\0P\0R\0O\0J\0E\0C\0T\0", 24};

// Builds the value from the highest byte down: bytes 34 12 (hex) with width 2 give 0x1234. The
// caller must have checked that `at + width` lies inside `b`; the unsigned cast keeps bytes above
// 0x7F from being sign-extended.
std::uint32_t le(std::string_view b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

auto damaged() { return orv::fail(orv::ErrorKind::InvalidData, "a damaged zip directory"); }

// Reads only the central directory; nothing is decompressed.
orv::Result<Inspection> scan_zip(std::string_view b) {
  // The end record takes 22 bytes without its comment, so anything shorter cannot hold one.
  if (b.size() < 22) return damaged();
  std::size_t record = b.size() - 22;
  // Searches backwards because an archive comment may follow the record. Starting 22 bytes before
  // the end keeps the fixed fields read below inside the buffer.
  while (b.substr(record, 4) != "PK\x05\x06") {
    if (record == 0) return damaged();
    --record;
  }
  // The record gives the total number of entries at offset 10 and the start of the directory at
  // offset 16.
  std::size_t count = le(b, record + 10, 2);
  std::size_t at = le(b, record + 16, 4);
  bool macros = false;
  for (std::size_t k = 0; k < count; ++k) {
    // The order matters: `at > b.size()` comes first so that the unsigned subtraction cannot wrap
    // around.
    if (at > b.size() || b.size() - at < 4 || b.substr(at, 4) != "PK\x01\x02") return damaged();
    if (b.size() - at < 34) return damaged();
    // These three lengths end at byte 34 of the entry, which the check above has covered.
    std::size_t name_len = le(b, at + 28, 2), extra_len = le(b, at + 30, 2), comment_len = le(b, at + 32, 2);
    if (b.size() - at < 46 + name_len) return damaged();
    std::string_view name = b.substr(at + 46, name_len);
    // Names are compared as bytes: a replaced invalid byte can never make either match.
    if (name.ends_with("vbaProject.bin") || name.starts_with("Basic/")) macros = true;
    // Steps over the 46 fixed bytes and the three variable parts: a 14-byte name with nothing else
    // moves on by 60. The walk goes on after a match, so damage in a later entry still fails the
    // scan.
    at += 46 + name_len + extra_len + comment_len;
  }
  return Inspection{macros};
}

// Looks at fixed directory-entry slots without following the allocation tables.
Inspection scan_compound(std::string_view b) {
  if (b.size() <= 640) return {false};
  std::size_t slots = (b.size() - 640 + 127) / 128;
  for (std::size_t k = 0; k < slots; ++k) {
    // The 512-byte header comes first, then entries of 128 bytes each.
    std::size_t at = 512 + 128 * k;
    if (at + 67 > b.size()) break;
    // The length field counts bytes with the closing null: 12 characters make 24, plus 2 gives 26.
    // Type 2 marks a stream, so a storage of the same name does not match.
    if (b.substr(at, 24) == kVbaNeedle && le(b, at + 64, 2) == 26 && static_cast<unsigned char>(b[at + 66]) == 2)
      return {true};
  }
  return {false};
}

struct ReaderError {
  std::string message;
};

// Called by libxml2 during a read. It keeps the first real error, ignores warnings, and trims the
// line break that libxml2 puts at the end of its messages.
void keep_first_error(void* arg, xmlErrorPtr error) {
  auto* kept = static_cast<ReaderError*>(arg);
  if (!kept->message.empty() || error == nullptr || error->level < XML_ERR_ERROR) return;
  std::string text = error->message ? error->message : "unreadable XML";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  kept->message = text + " at line " + std::to_string(error->line);
}

// libxml2 is opened at the first flat XML file inspected, not with every start of the program;
// it stays the system's library, which its security updates reach.
struct Xml {
  // Calls go through these pointers, so each signature must agree with the libxml2 function bound
  // to it in `xml_library`.
  xmlTextReaderPtr (*reader_for_memory)(const char*, int, const char*, const char*, int);
  void (*free_reader)(xmlTextReaderPtr);
  void (*set_error_handler)(xmlTextReaderPtr, xmlStructuredErrorFunc, void*);
  int (*read)(xmlTextReaderPtr);
  int (*node_type)(xmlTextReaderPtr);
  const xmlChar* (*namespace_uri)(xmlTextReaderPtr);
  const xmlChar* (*local_name)(xmlTextReaderPtr);
};

orv::Result<const Xml*> xml_library() {
  return orv::SharedLibrary::bound_once<Xml>(
      ORV_XML_LIBRARY, "inspect: the XML library", [](orv::SharedLibrary& lib, Xml& x) {
    lib.bind(x.reader_for_memory, "xmlReaderForMemory");
    lib.bind(x.free_reader, "xmlFreeTextReader");
    lib.bind(x.set_error_handler, "xmlTextReaderSetStructuredErrorHandler");
    lib.bind(x.read, "xmlTextReaderRead");
    lib.bind(x.node_type, "xmlTextReaderNodeType");
    lib.bind(x.namespace_uri, "xmlTextReaderConstNamespaceUri");
    lib.bind(x.local_name, "xmlTextReaderConstLocalName");
  });
}

// Carries the function table because the library's free function is reached only through it.
struct ReaderFree {
  const Xml* x;
  void operator()(xmlTextReaderPtr r) const { x->free_reader(r); }
};

// No network, no external entities, no DTD loading: the reader only walks what is here.
orv::Result<Inspection> scan_flat_xml(std::string_view xml) {
  const Xml* x = ORV_TRY(xml_library());
  std::unique_ptr<xmlTextReader, ReaderFree> reader(
      x->reader_for_memory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      ReaderFree{x});
  if (!reader) return orv::fail(orv::ErrorKind::InvalidData, "the XML reader could not start");
  ReaderError error;
  x->set_error_handler(reader.get(), keep_first_error, &error);
  int step;
  // A read gives 1 for a node, 0 at the end and a negative value on an error.
  while ((step = x->read(reader.get())) == 1) {
    if (x->node_type(reader.get()) != XML_READER_TYPE_ELEMENT) continue;
    const auto* ns = reinterpret_cast<const char*>(x->namespace_uri(reader.get()));
    const auto* local = reinterpret_cast<const char*>(x->local_name(reader.get()));
    // Compares the namespace address, not the prefix, so a document that binds another prefix is
    // still recognised. Returning here leaves the rest unread, and a later XML error goes
    // unreported.
    if (ns && local && kOooNamespace == ns && std::string_view(local) == "library-embedded") return Inspection{true};
  }
  if (step < 0) return orv::fail(orv::ErrorKind::InvalidData, "{}", error.message.empty() ? "unreadable XML" : error.message);
  return Inspection{false};
}

}  // namespace

orv::Result<Inspection> inspect_bytes(std::string_view b) {
  if (b.size() > 3 && b.starts_with("PK\x03\x04")) return scan_zip(b);
  if (b.size() >= 8 && b.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) return scan_compound(b);
  // A UTF-8 byte order mark and leading blanks are skipped, so the reader starts at the "<"; an
  // XML declaration must stand at the very start.
  std::string_view rest = b.starts_with("\xEF\xBB\xBF") ? b.substr(3) : b;
  std::size_t first = rest.find_first_not_of("\t\n\r ");
  if (first != std::string_view::npos && rest[first] == '<') return scan_flat_xml(rest.substr(first));
  return Inspection{false};
}

orv::Result<Inspection> inspect_file(const AppFormats& formats, const stdfs::path& path) {
  if (!formats.macros) return Inspection{false};
  const std::vector<std::string>& always = *formats.macros;
  // An extension on the list settles the answer without opening the file.
  if (std::find(always.begin(), always.end(), extension_text(path)) != always.end()) return Inspection{true};
  auto bytes = orv::read_file(path);
  // An unreadable file is an error with its path, not a document without macros.
  if (!bytes) return orv::fail(bytes.error().context(path.string()));
  return inspect_bytes(*bytes);
}

}  // namespace orv_office::files
