// The worker's state: the open documents by handle, the MuPDF context and the counters.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

struct fz_context;
struct fz_document;

namespace orv_pdf_worker {

using DocumentHandle = std::uint64_t;

// What the worker keeps of one open document.
struct OpenDocument {
  fz_document* document = nullptr;
  std::string password;
  bool owner = false;
  std::uint64_t revision = 0;
  std::string revision_text() const { return std::to_string(revision); }
};

// Handles hashed with a key drawn at start, so that a peer cannot aim at one bucket.
struct HandleHash {
  std::uint64_t key = 0;
  std::size_t operator()(DocumentHandle h) const { return std::hash<std::uint64_t>{}(h ^ key); }
};

struct Worker {
  std::unordered_map<DocumentHandle, OpenDocument, HandleHash> documents;
  fz_context* context = nullptr;
  DocumentHandle next_handle = 0;
  std::uint64_t edit_counter = 0;
};

}  // namespace orv_pdf_worker
