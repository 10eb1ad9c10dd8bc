// Undoable page edits: each is one journal step whose revision comes from the worker's counter.
#include "args.hpp"
#include "bindings.hpp"
#include "dispatch.hpp"
#include "handlers.hpp"
#include "protocol.hpp"

#include <orv_pdf.h>

#include <orv_ipc/frame.hpp>

#include <array>
#include <functional>
#include <memory>

namespace orv_pdf_worker {

namespace {

// What an edit answers before its revision text (the inserted page count of kind 18).
using EditCall = std::function<orv::Result<std::optional<std::uint64_t>>(OpenDocument&)>;

// The shared procedure: call the layer; on success raise the counter and record the step as
// effective; on failure record whatever the failed operation left as belonging to no revision.
orv::Result<Bytes> run_edit(Worker& worker, DocumentHandle handle, const EditCall& call) {
  OpenDocument* record = worker.find_document(handle);
  if (record == nullptr) return orv::fail(no_document_error(handle));
  auto done = call(*record);
  if (!done) {
    // If this fails, its error is returned in place of the edit's own.
    ORV_TRY(record->sync_steps(worker.context, false, 0));
    return orv::fail(done.error());
  }
  // One counter serves all documents of the worker, so a document's revisions rise but may have
  // gaps: edits to A, B and A again give 1, 2 and 3. It is raised only after the call has
  // succeeded.
  std::uint64_t revision = ++worker.edit_counter;
  ORV_TRY(record->sync_steps(worker.context, true, revision));
  orv_ipc::PayloadWriter w;
  // The number goes before the revision text, and is left out altogether when the call gave none.
  if (*done) w.put_u64(**done);
  w.put_text(record->revision_text());
  return std::move(w).take();
}

// Turns a layer status into an EditCall result: nonzero takes the layer's last error, and zero
// gives an empty optional, so that the reply holds the revision text alone.
orv::Result<std::optional<std::uint64_t>> layer(int r) {
  if (r != 0) return orv::fail(last_shim_error());
  return std::optional<std::uint64_t>{};
}

}  // namespace

// Each case reads its fields before run_edit, so a short payload returns without touching the
// document or its journal. Conversions to the layer's types happen inside the call, where a
// failure still passes through sync_steps. The lambdas may capture locals by reference because
// run_edit calls them before it returns.
orv::Result<Bytes> page_edit_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  switch (kind) {
    case 13: {
      auto list = ORV_TRY(read_page_list(reader));
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        auto pages = ORV_TRY(page_list_arg(list));
        return layer(orv_pdf_delete_pages(context, record.document, pages.data(), static_cast<int>(pages.size())));
      });
    }
    case 14: {
      auto list = ORV_TRY(read_page_list(reader));
      std::uint64_t place_field = ORV_TRY(reader.get_u64());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        // The list is converted before the place, so when both are bad the list's error is the one
        // reported.
        auto pages = ORV_TRY(page_list_arg(list));
        int place = ORV_TRY(page_number_arg(place_field));
        return layer(orv_pdf_move_pages(context, record.document, pages.data(), static_cast<int>(pages.size()), place));
      });
    }
    case 15: {
      auto list = ORV_TRY(read_page_list(reader));
      // The angle is the only field of these page edits that is read as a signed number, so a turn
      // can go either way.
      int angle = ORV_TRY(signed_arg(ORV_TRY(reader.get_u64())));
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        auto pages = ORV_TRY(page_list_arg(list));
        return layer(orv_pdf_rotate_pages(context, record.document, pages.data(), static_cast<int>(pages.size()), angle));
      });
    }
    case 16: {
      auto list = ORV_TRY(read_page_list(reader));
      std::array<float, 4> margins{};
      for (float& m : margins) m = f32_arg(ORV_TRY(reader.get_u64()));
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        auto pages = ORV_TRY(page_list_arg(list));
        return layer(orv_pdf_crop_pages(context, record.document, pages.data(), static_cast<int>(pages.size()), margins.data()));
      });
    }
    case 17: {
      std::uint64_t place_field = ORV_TRY(reader.get_u64());
      float width = f32_arg(ORV_TRY(reader.get_u64()));
      float height = f32_arg(ORV_TRY(reader.get_u64()));
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        int place = ORV_TRY(page_number_arg(place_field));
        return layer(orv_pdf_insert_blank_page(context, record.document, place, width, height));
      });
    }
    case 18: {
      std::uint64_t place_field = ORV_TRY(reader.get_u64());
      std::string path = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string file = ORV_TRY(to_c_text(path));
        int place = ORV_TRY(page_number_arg(place_field));
        int inserted = 0;
        if (orv_pdf_insert_pages(context, record.document, place, file.c_str(), &inserted) != 0)
          return orv::fail(last_shim_error());
        // Wrapped in the optional so that run_edit puts it first: three inserted pages answer 3
        // and then the revision text.
        return std::optional<std::uint64_t>(ORV_TRY(layer_count(inserted)));
      });
    }
    default: return orv::fail(orv::ErrorKind::Other, "no request {}", kind);
  }
}

// Follows the pattern of page_edit_request: fields are read first, then converted inside run_edit.
// Kind 23 is not among these cases because it may be a preview, which run_edit would count as an
// edit.
orv::Result<Bytes> part_edit_request(Worker& worker, std::uint8_t kind, DocumentHandle handle,
                                     orv_ipc::PayloadReader& reader) {
  fz_context* context = worker.context;
  switch (kind) {
    case 24: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::uint64_t index_field = ORV_TRY(reader.get_u64());
      std::array<float, 6> matrix{};
      // Each of the six numbers takes one u64 from the reader, so the loop must run in full before
      // the remove flag and the picture can be read.
      for (float& v : matrix) v = f32_arg(ORV_TRY(reader.get_u64()));
      bool remove = ORV_TRY(reader.get_u64()) != 0;
      std::string picture = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string path = ORV_TRY(to_c_text(picture));
        int index = ORV_TRY(int_arg(index_field));
        int page = ORV_TRY(page_number_arg(page_field));
        // An empty path is passed as a null pointer, so the layer is given no picture rather than
        // a file with an empty name.
        return layer(orv_pdf_change_object(context, record.document, page, index, matrix.data(), remove ? 1 : 0,
                                           path.empty() ? nullptr : path.c_str()));
      });
    }
    case 25: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::string picture = ORV_TRY(reader.get_text());
      std::array<float, 4> box{};
      for (float& v : box) v = f32_arg(ORV_TRY(reader.get_u64()));
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string path = ORV_TRY(to_c_text(picture));
        int page = ORV_TRY(page_number_arg(page_field));
        return layer(orv_pdf_add_image(context, record.document, page, path.c_str(), box.data()));
      });
    }
    case 27: {
      std::string request = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        return layer(orv_pdf_add_annotations(context, record.document, text.c_str()));
      });
    }
    case 30: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::string request = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        int page = ORV_TRY(page_number_arg(page_field));
        return layer(orv_pdf_add_field(context, record.document, page, text.c_str()));
      });
    }
    // These four kinds share one payload layout of page, object number and text; only the layer
    // call and the meaning of the text differ.
    case 28: case 29: case 31: case 32: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::uint64_t number_field = ORV_TRY(reader.get_u64());
      std::string text = ORV_TRY(reader.get_text());
      // The need depends on the text field, so it cannot be a fixed permission of the kind. The
      // check comes before run_edit, so a refusal leaves the journal and the step list as they
      // were.
      if (kind == 29) {
        // Deleting a field changes the form as well as the page's annotations.
        std::uint32_t granted = ORV_TRY(document_permissions(worker, handle));
        ORV_TRY(check_permission(text == "field" ? (Annotate | Edit) : Annotate, granted));
      }
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        // Any text but these two has passed the check above with Annotate alone, so it must be
        // refused here; otherwise the last call would treat it as an annotation.
        if (kind == 29 && text != "field" && text != "annot")
          return orv::fail(orv::ErrorKind::Other, "no object kind {}", text);
        std::string c_text = ORV_TRY(to_c_text(text));
        int page = ORV_TRY(page_number_arg(page_field));
        int number = ORV_TRY(object_number_arg(number_field));
        if (kind == 28) return layer(orv_pdf_change_annotation(context, record.document, page, number, c_text.c_str()));
        if (kind == 31) return layer(orv_pdf_fill_field(context, record.document, page, number, c_text.c_str()));
        if (kind == 32) return layer(orv_pdf_change_field(context, record.document, page, number, c_text.c_str()));
        // Reached by kind 29 only, as the other three kinds have returned above.
        return layer(orv_pdf_delete_annotation(context, record.document, page, number, text == "field" ? 1 : 0));
      });
    }
    case 35: {
      std::string request = ORV_TRY(reader.get_text());
      bool replace = ORV_TRY(reader.get_u64()) != 0;
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        return layer(orv_pdf_add_text_layer(context, record.document, text.c_str(), replace ? 1 : 0));
      });
    }
    case 36: {
      std::string request = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        return layer(orv_pdf_change_bookmarks(context, record.document, text.c_str()));
      });
    }
    case 38: {
      std::uint64_t page_field = ORV_TRY(reader.get_u64());
      std::string request = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        int page = ORV_TRY(page_number_arg(page_field));
        return layer(orv_pdf_change_links(context, record.document, page, text.c_str()));
      });
    }
    case 40: {
      std::string request = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string text = ORV_TRY(to_c_text(request));
        return layer(orv_pdf_set_info(context, record.document, text.c_str()));
      });
    }
    // The name comes before the path both in the payload and in the layer call; both are plain
    // text, so a swap would compile unnoticed.
    case 43: {
      std::string name = ORV_TRY(reader.get_text());
      std::string path = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string c_name = ORV_TRY(to_c_text(name));
        std::string c_path = ORV_TRY(to_c_text(path));
        return layer(orv_pdf_attach_file(context, record.document, c_name.c_str(), c_path.c_str()));
      });
    }
    case 44: {
      std::string key = ORV_TRY(reader.get_text());
      return run_edit(worker, handle, [&](OpenDocument& record) -> orv::Result<std::optional<std::uint64_t>> {
        std::string c_key = ORV_TRY(to_c_text(key));
        return layer(orv_pdf_remove_attachment(context, record.document, c_key.c_str()));
      });
    }
    default: return orv::fail(orv::ErrorKind::Other, "no request {}", kind);
  }
}

namespace {

// Kind 23's fields, read whole before the document is looked up.
struct TextEditFields {
  std::uint64_t page = 0;
  // A value of 2^63 or more stands for no block and becomes -1 in the layer call.
  std::uint64_t block = 0;
  std::string old_text, new_text, font;
  float size = 0;
  // Only the low 24 bits are used.
  std::uint64_t colour = 0;
  std::array<float, 3> position{};
  // Above zero asks for a preview; otherwise the edit is applied.
  float scale = 0;
};

// The order of the reads is the wire order. Nothing in the payload names a field, so moving a line
// here would silently give one field the value of another.
orv::Result<TextEditFields> read_text_edit(orv_ipc::PayloadReader& reader) {
  TextEditFields f;
  f.page = ORV_TRY(reader.get_u64());
  f.block = ORV_TRY(reader.get_u64());
  f.old_text = ORV_TRY(reader.get_text());
  f.new_text = ORV_TRY(reader.get_text());
  f.font = ORV_TRY(reader.get_text());
  f.size = f32_arg(ORV_TRY(reader.get_u64()));
  f.colour = ORV_TRY(reader.get_u64());
  for (float& v : f.position) v = f32_arg(ORV_TRY(reader.get_u64()));
  f.scale = f32_arg(ORV_TRY(reader.get_u64()));
  return f;
}

// Status, width, height and moved before the pixels field: what a preview answer adds to them.
constexpr std::uint64_t preview_head = 8 * 4 + 4;

}  // namespace

// Does the work of run_edit itself, because one layer call may either change the document or only
// draw a preview, and the answer has several shapes. The first number of a successful reply tells
// them apart: 0 applied, 1 preview, 2 missing glyph, 3 the layer's own outcome 3.
orv::Result<Bytes> edit_text_request(Worker& worker, DocumentHandle handle, orv_ipc::PayloadReader& reader) {
  TextEditFields f = ORV_TRY(read_text_edit(reader));
  OpenDocument* record = worker.find_document(handle);
  if (record == nullptr) return orv::fail(no_document_error(handle));
  fz_context* context = worker.context;
  // Filled by the layer through pointers and read after the call, so they live outside the lambda.
  int status = 0, moved = 0, width = 0, height = 0;
  unsigned char* pixels = nullptr;
  // The call's own conversions fail like the call, after the journal is brought up to date.
  auto call = [&]() -> orv::Result<int> {
    int block = -1;
    // The limit is tested before int_arg sees the value: 7 is converted to 7, while a -1 sent as a
    // u64 is 2^64 - 1 and leaves block at -1.
    if (f.block < (std::uint64_t(1) << 63)) block = ORV_TRY(int_arg(f.block));
    std::string old_text = ORV_TRY(to_c_text(f.old_text));
    std::string new_text = ORV_TRY(to_c_text(f.new_text));
    std::string font = ORV_TRY(to_c_text(f.font));
    int page = ORV_TRY(page_number_arg(f.page));
    // The size limit is the frame cap less the other fields of a preview answer, so pixels within
    // it still fit in one frame. The mask keeps the colour within the range of an int.
    int r = orv_pdf_edit_text(context, record->document, page, block, old_text.c_str(), new_text.c_str(), f.size,
                              f.scale, font.c_str(), static_cast<int>(f.colour & 0xFFFFFF), f.position.data(),
                              record->password.c_str(), orv_ipc::frame_cap - preview_head, &status, &moved, &pixels,
                              &width, &height);
    // Only negative results are failures; zero and above are outcomes that the switch below turns
    // into answers.
    if (r < 0) return orv::fail(last_shim_error());
    return r;
  };
  auto outcome = call();
  // The pixels go into the answer straight from the layer's buffer, which is freed on every road.
  std::unique_ptr<unsigned char, std::function<void(unsigned char*)>> drawn(
      pixels, [context](unsigned char* p) { orv_pdf_free(context, p); });
  // Written as a negated test, so a scale that is not a number counts as no preview.
  bool applied = outcome && *outcome == 0 && !(f.scale > 0);
  // A preview, a refusal or a failure takes no number from the counter, so the document keeps its
  // revision.
  std::uint64_t revision = applied ? ++worker.edit_counter : 0;
  // Runs before the outcome is looked at, because a failed or preview call may have left journal
  // steps too; those are recorded without a revision. An error here hides the one from the call.
  ORV_TRY(record->sync_steps(context, applied, revision));
  if (!outcome) return orv::fail(outcome.error());

  orv_ipc::PayloadWriter w;
  switch (*outcome) {
    case 0:
      if (applied) return std::move(w.put_u64(0).put_text(record->revision_text())).take();
      // A preview answers 1, width, height, whether the text moved, and then the pixels.
      w.put_u64(1).put_u64(std::uint64_t(width)).put_u64(std::uint64_t(height)).put_u64(moved ? 1 : 0);
      // Four bytes a pixel: 200 by 50 gives 40,000 bytes. The factors are widened first so that
      // the product is not computed in int, and a null buffer gives an empty field.
      return std::move(w.put_bytes({drawn.get(), drawn ? std::size_t(width) * std::size_t(height) * 4 : 0})).take();
    case 2:
      // For this outcome the status holds the character that has no glyph. It must be a Unicode
      // scalar value: 0x1F600 passes, while 0xD800, a surrogate, and 0x110000 are refused.
      if (status < 0 || status > 0x10FFFF || (status >= 0xD800 && status <= 0xDFFF))
        return orv::fail(orv::ErrorKind::Other, "a missing glyph out of range");
      return std::move(w.put_u64(2).put_u64(std::uint64_t(status))).take();
    case 3: return std::move(w.put_u64(3)).take();
    // The size recorded here makes answer in main.cpp ignore the returned error and send its own
    // message with the byte count. A preview of 1000 by 1000 would count as 4,000,036 bytes, of
    // which 36 are the head.
    default:
      // The preview's pixels would pass the frame cap: refused before they were drawn.
      worker.oversized_reply = preview_head + std::uint64_t(width) * std::uint64_t(height) * 4;
      return orv::fail(orv::ErrorKind::InvalidInput, "answer too large");
  }
}

}  // namespace orv_pdf_worker
