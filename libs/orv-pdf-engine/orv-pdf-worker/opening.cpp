// Opening with repair, the damage note, and the reading requests that notice damage.
#include "args.hpp"
#include "bindings.hpp"
#include "dispatch.hpp"
#include "handlers.hpp"

#include <orv_ipc/frame.hpp>

#include <orv/env.hpp>
#include <orv/log.hpp>

#include <orv_pdf.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orv_pdf_worker {

namespace {

// A document becomes usable here in two stages: opening it gives a handle and a record in the
// worker, and the repair check runs at once for an unlocked document or after the right password
// for a locked one. If the check finds damage, a repaired copy takes the document's place under
// the same handle. Warnings from later reads are added to the record's damage note. Tiles and the
// picture check tell the caller about damage themselves, while text and search reads leave a flag
// that the next of those two answers passes on and clears.
constexpr std::string_view loop_target = "orv_pdf_worker";
constexpr std::string_view output_target = "orv_pdf_worker::output";

orv::Result<fz_document*> shim_open(fz_context* context, const std::string& path) {
  fz_document* document = nullptr;
  if (orv_pdf_open(context, path.c_str(), &document) != 0) return orv::fail(last_shim_error());
  return document;
}

// A refused password is the value 0, not an error, so callers must test for it. Negative results
// alone become errors.
orv::Result<int> shim_authenticate(fz_context* context, fz_document* document, const std::string& password) {
  int r = orv_pdf_authenticate(context, document, password.c_str());
  if (r < 0) return orv::fail(last_shim_error());
  return r;
}

orv::Result<bool> shim_needs_password(fz_context* context, fz_document* document) {
  int r = orv_pdf_needs_password(context, document);
  if (r < 0) return orv::fail(last_shim_error());
  return r == 1;
}

// Only PDF documents keep a journal; other formats open without one.
orv::Result<> enable_journal(fz_context* context, fz_document* document) {
  if (orv_pdf_is_pdf(context, document) && orv_pdf_enable_journal(context, document) != 0)
    return orv::fail(last_shim_error());
  return {};
}

struct Prepared {
  bool locked;
  bool owner;
};

// Tells whether a password is still needed and whether the caller counts as owner, then starts the
// journal. A locked document is not authenticated here, so its owner flag stays false until
// unlock_request sets it.
orv::Result<Prepared> prepare_opened_document(fz_context* context, fz_document* document) {
  bool locked = ORV_TRY(shim_needs_password(context, document));
  bool owner = false;
  if (!locked) {
    int r = ORV_TRY(shim_authenticate(context, document, ""));
    // Bit 4 marks the owner password, and a result of exactly 1 means no password is required.
    // Results 4, 6 and 1 therefore give owner rights, while 2, the user password alone, does not.
    owner = (r & 4) != 0 || r == 1;
  }
  ORV_TRY(enable_journal(context, document));
  return Prepared{locked, owner};
}

// A TMPDIR that is set but empty counts as unset, since an empty folder would put the fallback
// path at the root of the file system.
std::string temporary_folder() {
  auto dir = orv::env_var_text("TMPDIR");
  return dir && !dir->empty() ? *dir : "/tmp";
}

// The file of a repaired copy: one without a name in the temporary folder, so that nothing of it
// outlives the process however that ends. Where the folder's file system has no unnamed files,
// it is made under its fixed name, afresh so that nothing standing there is written through, and
// unlinked at once.
orv::Result<int> make_repaired_file(DocumentHandle handle) {
  std::string folder = temporary_folder();
  int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // These three codes are how a kernel or file system says it does not know O_TMPFILE. Other
  // failures, such as a missing folder or denied access, would hit the named file too and are
  // reported at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return orv::fail(os_error(errno, folder));
  std::string path = fmt::format("{}/orv-pdf-{}-{}.pdf", folder, ::getpid(), handle);
  // Process 1234 with handle 7 gets orv-pdf-1234-7.pdf. A file left there by an earlier process
  // with the same number is removed first, and finding none is the usual case.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return orv::fail(os_error(errno, path));
  // O_EXCL makes the open fail if something appears under the name after the unlink, and
  // O_NOFOLLOW keeps it from going through a link.
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return orv::fail(os_error(errno, path));
  if (::unlink(path.c_str()) != 0) {
    // The error is built before the close, which may change errno.
    orv::Error failure = os_error(errno, path);
    ::close(fd);
    return orv::fail(std::move(failure));
  }
  return fd;
}

// Writes the repaired copy and opens it through the same descriptor, which the new layer
// document then holds.
orv::Result<fz_document*> make_repaired_copy(fz_context* context, fz_document* document, DocumentHandle handle,
                                             const std::string& password) {
  int fd = ORV_TRY(make_repaired_file(handle));
  if (orv_pdf_save_repaired(context, document, fd) != 0) {
    orv::Error failure = last_shim_error();
    ::close(fd);
    return orv::fail(std::move(failure));
  }
  fz_document* copy = nullptr;
  if (orv_pdf_open_repaired(context, fd, &copy) != 0) return orv::fail(last_shim_error());
  // The steps run in a lambda so that an early return from any of them still reaches the one place
  // below that drops the copy. The copy can ask for a password of its own, and it needs its own
  // journal because it replaces the document that had one.
  auto ready = [&]() -> orv::Result<> {
    if (ORV_TRY(shim_needs_password(context, copy)) && ORV_TRY(shim_authenticate(context, copy, password)) == 0)
      return orv::fail(orv::ErrorKind::Other, "the repaired copy refused the password");
    return enable_journal(context, copy);
  }();
  if (!ready) {
    orv_pdf_drop_document(context, copy);
    return orv::fail(ready.error());
  }
  return copy;
}

// Probes the objects within the worker's bounds and swaps in a repaired copy when the probe
// reports damage or MuPDF already repaired the PDF while opening it. Call it only once the
// document is authenticated, with the password stored in the record, because the copy is unlocked
// with that password. Pointers to the old fz_document are invalid after a swap.
orv::Result<> open_with_repair(Worker& worker, DocumentHandle handle) {
  OpenDocument* record = ORV_TRY(worker.document(handle));
  // A note that is present, even with empty text, means damage was already dealt with, so
  // unlocking a second time does not repair again.
  if (record->damage_note) return {};
  orv_pdf_probe_bound bound{worker.open_bound.seconds, worker.open_bound.decoded, worker.open_bound.failures};
  orv_pdf_probe_report report{};
  int probed = orv_pdf_probe_objects(worker.context, record->document, &bound, &report);
  if (probed < 0) return orv::fail(last_shim_error());
  record->warnings += shim_warnings();
  // Reaching a bound is no failure: what was checked so far decides, and the log tells how far
  // that went.
  if (!report.complete)
    orv::log_info(loop_target, "pdf-worker: document {} was checked up to object {} ({} bytes decoded)", handle,
                  report.objects, report.decoded);
  if (probed == 0) {
    // Formats other than PDF count as not repaired, so without a finding from the probe they stay
    // on their own file.
    int repaired = orv_pdf_is_pdf(worker.context, record->document) ? orv_pdf_was_repaired(worker.context, record->document) : 0;
    if (repaired < 0) return orv::fail(last_shim_error());
    if (repaired == 0) return {};
  }
  auto copy = make_repaired_copy(worker.context, record->document, handle, record->password);
  if (!copy) {
    // A copy that cannot be made must not cost a file MuPDF reads as it is: the document stays
    // on its own file, noted as damaged.
    record->damage_note = std::move(record->warnings);
    record->warnings.clear();
    orv::log_warn(output_target, "pdf-worker: document {} is damaged and read as it is; no repaired copy: {}", handle,
                  copy.error().text());
    return {};
  }
  // The original is dropped only now that the copy is open and unlocked, so the record holds a
  // usable document at every step.
  orv_pdf_drop_document(worker.context, record->document);
  record->document = *copy;
  record->damage_note = std::move(record->warnings);
  record->warnings.clear();
  orv::log_info(output_target, "pdf-worker: document {} was damaged; a repaired copy stands in", handle);
  return {};
}

// Reads and clears the flag in one step, so that each piece of damage is reported once.
bool take_unreported_damage(OpenDocument& record) { return std::exchange(record.unreported_damage, false); }

}  // namespace

// Creates the note if there is none and appends the layer's current warnings to it. It does not
// set unreported_damage; a caller whose own answer cannot carry the news must do that.
void note_damage(OpenDocument& record, DocumentHandle handle) {
  if (!record.damage_note) record.damage_note.emplace();
  *record.damage_note += shim_warnings();
  orv::log_warn(output_target, "pdf-worker: document {} is damaged", handle);
}

orv::Result<Bytes> open_request(Worker& worker, orv_ipc::PayloadReader& reader) {
  std::string path = ORV_TRY(to_c_text(ORV_TRY(reader.get_text())));
  fz_document* document = ORV_TRY(shim_open(worker.context, path));
  // Kept from the opening itself, so that they stand first in the damage note if the probe then
  // finds damage.
  std::string warnings = shim_warnings();
  auto prepared = prepare_opened_document(worker.context, document);
  if (!prepared) {
    // No record owns the document yet, so it must be dropped by hand. Once it is inserted,
    // close_document does this instead.
    orv_pdf_drop_document(worker.context, document);
    return orv::fail(prepared.error());
  }
  // The number is used up even if the repair check fails below, so a handle is not given out
  // twice.
  DocumentHandle handle = worker.next_handle++;
  OpenDocument record;
  record.document = document;
  record.warnings = std::move(warnings);
  record.owner = prepared->owner;
  worker.insert_document(handle, std::move(record));
  if (!prepared->locked) {
    if (auto repaired = open_with_repair(worker, handle); !repaired) {
      ORV_TRY(worker.close_document(handle));
      return orv::fail(repaired.error());
    }
  }
  orv::log_info(loop_target, "pdf-worker: opened document {}, locked {}", handle, prepared->locked);
  orv_ipc::PayloadWriter w;
  // The answer is the handle followed by 1 for locked or 0 for ready. A locked document keeps its
  // handle, which the caller needs for the unlock request.
  w.put_u64(handle).put_u64(prepared->locked ? 1 : 0);
  return std::move(w).take();
}

// Answers 1 when the password opens the document and 0 when it does not. A wrong password leaves
// the stored password and owner flag as they were.
orv::Result<Bytes> unlock_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  std::string password = ORV_TRY(to_c_text(ORV_TRY(reader.get_text())));
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int r = ORV_TRY(shim_authenticate(worker.context, record->document, password));
  orv_ipc::PayloadWriter w;
  if (r == 0) return std::move(w.put_u64(0)).take();
  record->password = std::move(password);
  record->owner = (r & 4) != 0;
  // The password must already be in the record here, since the repaired copy is opened with it.
  ORV_TRY(open_with_repair(worker, handle));
  return std::move(w.put_u64(1)).take();
}

// Draws one tile at four bytes a pixel. The fields are read in payload order before the document
// is looked up and the numbers are checked.
orv::Result<Bytes> render_tile_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  std::uint64_t page_field = ORV_TRY(reader.get_u64());
  float scale = f32_arg(ORV_TRY(reader.get_u64()));
  std::uint64_t rotation_field = ORV_TRY(reader.get_u64());
  std::uint64_t x_field = ORV_TRY(reader.get_u64());
  std::uint64_t y_field = ORV_TRY(reader.get_u64());
  std::uint64_t width_field = ORV_TRY(reader.get_u64());
  std::uint64_t height_field = ORV_TRY(reader.get_u64());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int width = ORV_TRY(signed_arg(width_field));
  int height = ORV_TRY(signed_arg(height_field));
  if (width < 0 || height < 0) return orv::fail(orv::ErrorKind::Other, "a tile of negative size");
  int page = ORV_TRY(page_number_arg(page_field));
  int rotation = ORV_TRY(signed_arg(rotation_field));
  int x = ORV_TRY(signed_arg(x_field));
  int y = ORV_TRY(signed_arg(y_field));
  // The answer's size decides before anything is allocated or drawn.
  std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height) * 4;
  // The size that would have been needed is left in the worker beside the error.
  if (std::uint64_t reply = 8 + 4 + pixels; reply > orv_ipc::frame_cap) {
    worker.oversized_reply = reply;
    return orv::fail(orv::ErrorKind::InvalidInput, "answer too large");
  }
  // The pixels are drawn straight into the answer: the damaged flag, the field's length, the
  // pixels. A tile is megabytes, and every copy of it costs as much as drawing it.
  Bytes reply(12 + pixels, 0);
  // A 256 by 256 tile has 262144 bytes of pixels, or 0x00040000, so bytes 8 to 11 become 00 00 04
  // 00, lowest first. The length has 32 bits, so frame_cap must not grow beyond what they hold.
  std::uint32_t field = static_cast<std::uint32_t>(pixels);
  for (int i = 0; i < 4; ++i) reply[8 + i] = static_cast<std::uint8_t>(field >> (8 * i));
  orv_pdf_catch_warnings(worker.context);
  int r = orv_pdf_render_tile(worker.context, record->document, page, rotation, x, y, width, height, reply.data() + 12, scale);
  // Fetched before the warnings are released and noted, so that those calls cannot disturb the
  // error of the drawing.
  orv::Error failure = r != 0 ? last_shim_error() : orv::Error(orv::ErrorKind::Other, "");
  bool warned = orv_pdf_release_warnings(worker.context) == 1;
  if (warned) note_damage(*record, handle);
  if (r != 0) return orv::fail(std::move(failure));
  // The flag is taken first on purpose: with warned in front, the short circuit would leave it set
  // and the same damage would be reported again. Only the lowest byte of the eight-byte flag is
  // written, as the rest are already zero.
  reply[0] = take_unreported_damage(*record) || warned ? 1 : 0;
  return reply;
}

namespace {

// Runs a read that may meet damage: its warnings join the damage note and are reported by the
// next tile or picture check.
orv::Result<Bytes> damage_noting_read(Worker& worker, DocumentHandle handle, OpenDocument& record,
                                      const std::function<int(unsigned char**, std::size_t*)>& read) {
  unsigned char* data = nullptr;
  std::size_t length = 0;
  orv_pdf_catch_warnings(worker.context);
  int r = read(&data, &length);
  orv::Error failure = r != 0 ? last_shim_error() : orv::Error(orv::ErrorKind::Other, "");
  // Warnings are noted even when the read failed, and the release must follow each catch whatever
  // the result.
  if (orv_pdf_release_warnings(worker.context) == 1) {
    note_damage(record, handle);
    // The answer here is raw bytes with no place for a damage flag, so the news waits in the
    // record.
    record.unreported_damage = true;
  }
  if (r != 0) return orv::fail(std::move(failure));
  return take_layer_buffer(worker.context, data, length);
}

}  // namespace

orv::Result<Bytes> page_text_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  std::uint64_t page_field = ORV_TRY(reader.get_u64());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int page = ORV_TRY(page_number_arg(page_field));
  return damage_noting_read(worker, handle, *record, [&](unsigned char** data, std::size_t* length) {
    return orv_pdf_page_text(worker.context, record->document, page, data, length);
  });
}

orv::Result<Bytes> search_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  std::uint64_t page_field = ORV_TRY(reader.get_u64());
  std::string needle = ORV_TRY(reader.get_text());
  OpenDocument* record = ORV_TRY(worker.document(handle));
  needle = ORV_TRY(to_c_text(std::move(needle)));
  int page = ORV_TRY(page_number_arg(page_field));
  return damage_noting_read(worker, handle, *record, [&](unsigned char** data, std::size_t* length) {
    return orv_pdf_search(worker.context, record->document, page, needle.c_str(), data, length);
  });
}

// Answers 1 if the pictures show damage or an earlier read left some unreported, so a 1 need not
// mean that a picture is at fault.
orv::Result<Bytes> check_pictures_request(Worker& worker, DocumentHandle handle) {
  OpenDocument* record = ORV_TRY(worker.document(handle));
  int r = orv_pdf_check_pictures(worker.context, record->document);
  if (r < 0) return orv::fail(last_shim_error());
  if (r == 1) note_damage(*record, handle);
  bool damaged = take_unreported_damage(*record) || r == 1;
  orv_ipc::PayloadWriter w;
  return std::move(w.put_u64(damaged ? 1 : 0)).take();
}

}  // namespace orv_pdf_worker
