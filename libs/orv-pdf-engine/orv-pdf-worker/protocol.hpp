// The request kinds the worker serves, with their names for messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv_pdf_worker {

enum class RequestKind : std::uint8_t {
  Open = 1, Unlock, PageCount, PageBoxes, RenderTile, PageText, Search, Outline, Close, Hello,
  Revision, UndoRedo, DeletePages, MovePages, RotatePages, CropPages, InsertBlankPage, InsertPages,
  ExtractPages, Save, TextBlocks, DrawnObjects, EditText, ChangeObject, AddImage, Annotations,
  AddAnnotations, ChangeAnnotation, DeleteAnnotation, AddField, FillField, ChangeField, Fields, Ocr,
  AddTextLayer, ChangeBookmarks, Links, ChangeLinks, Info, SetInfo, Attachments, ReadAttachment,
  AttachFile, RemoveAttachment, Redact, CleanReport, Clean, Permissions, OwnerPassword, Protect,
  Signatures, Sign, SignatureCount, RenderPage, WriteText, Downsample, FlattenedCopy, DamageNote,
  CheckPictures, HtmlToPdf,
};

// The kind of a request number, or nothing for 0 and 61 to 255.
std::optional<RequestKind> request_kind(std::uint8_t number);
std::string_view request_kind_name(RequestKind kind);

// Kinds that carry no document prefix.
inline bool kind_has_prefix(std::uint8_t number) { return number != 1 && number != 10 && number != 60; }

// The permission bits, lowest first.
enum Permission : std::uint32_t {
  Print = 1, Copy = 2, Edit = 4, Annotate = 8, Fill = 16, Assemble = 32, Owner = 64,
};

// The set a kind needs before its fields are read (0 for none or for kinds that decide later).
std::uint32_t fixed_permission(std::uint8_t number);

}  // namespace orv_pdf_worker
