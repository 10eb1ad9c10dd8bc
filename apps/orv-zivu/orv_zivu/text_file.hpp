// The border between a document's bytes on disk and its text in the editor: decoding remembers
// the file's form (byte-order mark, CR LF line ends) and encoding writes a text back in it.
#pragma once

#include <orv/result.hpp>

#include <string>
#include <string_view>

namespace orv_zivu {

struct TextFile {
  std::string bytes;  // the file exactly as read, mark and line ends included
  std::string text;   // after the mark, every CR LF pair turned into LF
  bool bom = false;  // the file began with the UTF-8 byte-order mark
  bool crlf = false;  // lines ending in CR LF outnumber those ending in a bare LF
};
// The name the editor features use for the same record.
using DecodedFile = TextFile;

// Fails with kind invalid data: "UTF-16 text is not read" or "not UTF-8 at byte {}".
orv::Result<TextFile> decode_text_file(std::string bytes);

// The file's own bytes when the text is the one read, else the text in the file's form.
std::string encode_text_file(const TextFile& form, std::string_view text);
// The text with the mark and line ends of a file of that form, whatever text the file held.
std::string encode_text_form(bool bom, bool crlf, std::string_view text);

}  // namespace orv_zivu
