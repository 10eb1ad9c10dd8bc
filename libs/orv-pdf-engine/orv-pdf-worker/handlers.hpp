// The handlers of the request kinds that the dispatcher hands on. Each reads its own fields
// from the reader, which stands after the document handle (or at the start for kind 1).
#pragma once

#include "worker.hpp"

#include <orv_ipc/payload.hpp>

#include <orv/result.hpp>

#include <cstdint>

namespace orv_pdf_worker {

// Opening, repair and the reading requests that notice damage (kinds 1, 2, 5, 6, 7, 59).
orv::Result<Bytes> open_request(Worker& worker, orv_ipc::PayloadReader& reader);
orv::Result<Bytes> unlock_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);
orv::Result<Bytes> render_tile_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);
orv::Result<Bytes> page_text_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);
orv::Result<Bytes> search_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);
orv::Result<Bytes> check_pictures_request(Worker& worker, DocumentHandle handle);
// Adds the layer's last gathered warnings to the document's damage note.
void note_damage(OpenDocument& record, DocumentHandle handle);

// Undoable page edits (kinds 13 to 18).
orv::Result<Bytes> page_edit_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader);

// Replacing a text block's text or adding text, or a preview of either (23).
orv::Result<Bytes> edit_text_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);

// Undoable edits of the document's parts: drawn objects and images (24, 25), annotations (27 to 29), form fields (30 to 32), recognised
// text (35), bookmarks (36), links (38), properties (40), attaching (43) and removing (44) files.
orv::Result<Bytes> part_edit_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader);

// Reading the document's parts: text blocks (21), drawn objects (22), annotations and widgets of a page (26), field names (33), OCR (34), links
// (37), properties (39), attachments (41, 42).
orv::Result<Bytes> part_read_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader);

// A redacted copy, checked after it is written (45).
orv::Result<Bytes> redact_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader);

// What cleaning would remove (46) and a cleaned copy, checked after it is written (47).
orv::Result<Bytes> clean_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                 orv_ipc::PayloadReader& reader);

// Trying an owner password (49) and writing a protected or unprotected copy (50).
orv::Result<Bytes> security_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                    orv_ipc::PayloadReader& reader);

// The signatures of a file (51) and a signed copy of the document (52).
orv::Result<Bytes> signature_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader);

// Written copies of the document (kinds 19 and 20), synchronised with the journal afterwards.
orv::Result<Bytes> copy_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                orv_ipc::PayloadReader& reader);

// Outputs and the damage note (kinds 54 to 58), the permission set (48), the signature count (53).
orv::Result<Bytes> output_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                  orv_ipc::PayloadReader& reader);
orv::Result<Bytes> permissions_request(Worker& worker, DocumentHandle handle);
orv::Result<Bytes> signature_count_request(Worker& worker, DocumentHandle handle);

// The granted set: the layer's flags plus owner.
orv::Result<std::uint32_t> document_permissions(Worker& worker, DocumentHandle handle);

}  // namespace orv_pdf_worker
