// Open documents: the table, revisions from the journal's steps, undo and redo, closing.
#include "args.hpp"
#include "bindings.hpp"
#include "dispatch.hpp"
#include "worker.hpp"

#include <orv/stop.hpp>

#include <orv_pdf.h>

#include <cerrno>
#include <unistd.h>

namespace orv_pdf_worker {

namespace {

struct JournalState {
  std::size_t position;
  std::size_t steps;
};

// The layer reports signed numbers; negative ones are refused here, since the casts would turn
// them into huge sizes.
orv::Result<JournalState> journal_state(fz_context* context, fz_document* document) {
  int position = 0, steps = 0;
  if (orv_pdf_journal_state(context, document, &position, &steps) != 0) return orv::fail(last_shim_error());
  if (position < 0 || steps < 0) return orv::fail(conversion_error());
  return JournalState{static_cast<std::size_t>(position), static_cast<std::size_t>(steps)};
}

}  // namespace

// Walks back from the position to the nearest step that carries a revision. With steps {3, none,
// 5}, position 2 gives 3, and position 0 gives 0.
std::uint64_t OpenDocument::revision() const {
  ORV_ASSERT(position <= steps.size(), "a document position past its steps");
  for (std::size_t i = position; i > 0; --i)
    if (steps[i - 1]) return *steps[i - 1];
  return 0;
}

// Matches the step list to the journal after a layer call. A risen position means new steps: at
// position 2 of 4, a journal now at 3 of 3 keeps two steps and adds one. If several were added,
// only the last carries the revision.
orv::Result<> OpenDocument::sync_steps(fz_context* context, bool effective, std::uint64_t revision) {
  auto state = ORV_TRY(journal_state(context, document));
  if (state.position > position) {
    // A new operation replaced the steps that could have been redone.
    steps.resize(position);
    steps.resize(state.position);
    if (effective) steps.back() = revision;
  }
  steps.resize(state.steps);
  position = std::min(state.position, steps.size());
  return {};
}

// Steps without a revision are passed over, so one call may move the journal several times. With
// steps {1, none} at position 2, undo goes through 1 to 0 and ends at revision 0. The check
// beforehand ensures that there is an effective step to stop at.
orv::Result<std::string> undo_or_redo(OpenDocument& record, fz_context* context, bool redo) {
  auto any_effective = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (record.steps[i]) return true;
    return false;
  };
  if (redo ? !any_effective(record.position, record.steps.size()) : !any_effective(0, record.position))
    return orv::fail(orv::ErrorKind::Other, "nothing to {}", redo ? "redo" : "undo");
  for (;;) {
    if (orv_pdf_undo_redo(context, record.document, redo ? 1 : 0) != 0) {
      orv::Error failure = last_shim_error();
      // Earlier rounds may already have moved the journal, so the position is read back from it.
      auto state = ORV_TRY(journal_state(context, record.document));
      record.position = std::min(state.position, record.steps.size());
      return orv::fail(std::move(failure));
    }
    if (redo) {
      // The position is the index of the next step to redo, so it is tested before the increment;
      // undo tests after its decrement.
      bool done = record.steps[record.position].has_value();
      ++record.position;
      if (done) break;
    } else {
      --record.position;
      if (record.steps[record.position]) break;
    }
  }
  return record.revision_text();
}

OpenDocument* Worker::find_document(DocumentHandle handle) {
  auto found = documents.find(handle);
  return found == documents.end() ? nullptr : &found->second;
}

orv::Result<OpenDocument*> Worker::document(DocumentHandle handle) {
  if (OpenDocument* record = find_document(handle)) return record;
  return orv::fail(no_document_error(handle));
}

void Worker::insert_document(DocumentHandle handle, OpenDocument record) {
  if (OpenDocument* old = find_document(handle)) orv_pdf_drop_document(context, old->document);
  documents.insert_or_assign(handle, std::move(record));
}

// The entry leaves the table before the layer drops the document, so no lookup can find a dropped
// one. Pointers to the record obtained earlier are invalid afterwards.
orv::Result<> Worker::close_document(DocumentHandle handle) {
  auto found = documents.find(handle);
  if (found == documents.end()) return orv::fail(no_document_error(handle));
  OpenDocument record = std::move(found->second);
  documents.erase(found);
  orv_pdf_drop_document(context, record.document);
  return {};
}

}  // namespace orv_pdf_worker
