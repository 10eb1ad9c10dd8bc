// The worker's state: the open documents by handle, the MuPDF context and the counters, and the
// record of one open document with its undo steps and damage note.
#pragma once

#include <orv/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct fz_context;
struct fz_document;

namespace orv_pdf_worker {

using DocumentHandle = std::uint64_t;
using Bytes = std::vector<std::uint8_t>;

// What the worker keeps of one open document.
struct OpenDocument {
  fz_document* document = nullptr;
  // The password the document was last authenticated with; reopened copies need it.
  std::string password;
  // Warnings of the open and the probe, until the document is found damaged.
  std::string warnings;
  std::optional<std::string> damage_note;
  // One entry per journal step: the revision of the edit that ended there, or none.
  std::vector<std::optional<std::uint64_t>> steps;
  std::size_t position = 0;
  bool owner = false;
  bool unreported_damage = false;

  // The revision of the nearest effective step before the position, 0 when there is none.
  std::uint64_t revision() const;
  std::string revision_text() const { return std::to_string(revision()); }
  // Brings steps and position up to the layer's journal; with `effective`, the last new step
  // carries `revision`.
  orv::Result<> sync_steps(fz_context* context, bool effective, std::uint64_t revision);
};

// Handles hashed with a key drawn at start, so that a peer cannot aim at one bucket.
struct HandleHash {
  std::uint64_t key = 0;
  std::size_t operator()(DocumentHandle h) const { return std::hash<std::uint64_t>{}(h ^ key); }
};

// How much the object check at open may read before it stops: a small file can inflate to
// gigabytes or name a hundred thousand objects that are not there.
struct OpenBound {
  double seconds = 0.5;
  std::size_t decoded = std::size_t(64) << 20;
  int failures = 64;
};

struct Worker {
  std::unordered_map<DocumentHandle, OpenDocument, HandleHash> documents;
  OpenBound open_bound;
  fz_context* context = nullptr;
  DocumentHandle next_handle = 0;
  std::uint64_t edit_counter = 0;
  // Set by a request whose answer would pass the frame cap: the loop answers with the cap's
  // message for this length instead of the failure.
  std::optional<std::uint64_t> oversized_reply;

  OpenDocument* find_document(DocumentHandle handle);
  // The record, or "no document {}".
  orv::Result<OpenDocument*> document(DocumentHandle handle);
  void insert_document(DocumentHandle handle, OpenDocument record);
  // Kind 9: drops the document (and with it the descriptor of its repaired copy, if any).
  orv::Result<> close_document(DocumentHandle handle);
};

// Kind 12: one undo or redo of the latest (next) effective step; answers the revision text.
orv::Result<std::string> undo_or_redo(OpenDocument& record, fz_context* context, bool redo);

}  // namespace orv_pdf_worker
