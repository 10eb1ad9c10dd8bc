/*
 * Checks request numbers against the range 1 to 60 and maps each kind to its name and to the
 * permission bits it needs up front. The number links all three, so RequestKind, the name table
 * and the switch have to change together.
 */
#include "protocol.hpp"

#include <array>

namespace orv_pdf_worker {

namespace {

// Entry i names kind i + 1, so the order must follow RequestKind: SetInfo is 40 and sits at index
// 39. A name too few would still compile and leave an empty one at the end.
constexpr std::array<std::string_view, 60> kind_names = {
    "Open", "Unlock", "PageCount", "PageBoxes", "RenderTile", "PageText", "Search", "Outline", "Close",
    "Hello", "Revision", "UndoRedo", "DeletePages", "MovePages", "RotatePages", "CropPages",
    "InsertBlankPage", "InsertPages", "ExtractPages", "Save", "TextBlocks", "DrawnObjects", "EditText",
    "ChangeObject", "AddImage", "Annotations", "AddAnnotations", "ChangeAnnotation", "DeleteAnnotation",
    "AddField", "FillField", "ChangeField", "Fields", "Ocr", "AddTextLayer", "ChangeBookmarks", "Links",
    "ChangeLinks", "Info", "SetInfo", "Attachments", "ReadAttachment", "AttachFile", "RemoveAttachment",
    "Redact", "CleanReport", "Clean", "Permissions", "OwnerPassword", "Protect", "Signatures", "Sign",
    "SignatureCount", "RenderPage", "WriteText", "Downsample", "FlattenedCopy", "DamageNote",
    "CheckPictures", "HtmlToPdf",
};

}  // namespace

std::optional<RequestKind> request_kind(std::uint8_t number) {
  if (number < 1 || number > 60) return std::nullopt;
  return static_cast<RequestKind>(number);
}

// The kind must be a real enumerator, as request_kind returns: 0 would wrap to a huge index, and
// operator[] checks no bounds.
std::string_view request_kind_name(RequestKind kind) {
  return kind_names[static_cast<std::size_t>(kind) - 1];
}

std::uint32_t fixed_permission(std::uint8_t number) {
  switch (number) {
    case 19: return Copy;
    case 16: case 23: case 24: case 25: case 35: case 38: case 40: case 43: case 44: case 45: case 47:
      return Edit;
    case 27: case 28: return Annotate;
    case 30: case 32: return Edit | Annotate;
    case 31: return Fill;
    case 13: case 14: case 15: case 17: case 18: case 36: return Assemble;
    case 50: return Owner;
    // Kind 29 lands here because its right depends on the word in the request, \"field\" or
    // \"annot\".
    default: return 0;
  }
}

}  // namespace orv_pdf_worker
