#include <orv_zivu/output/files.hpp>

#include <orv_zivu/link_encoding.hpp>
#include <orv_zivu/output/breaks.hpp>
#include <orv_zivu/output/plain.hpp>
#include <orv_zivu/output/progress.hpp>

#include <orv_files/save.hpp>
#include <orv_pdf_engine/client.hpp>

#include <orv/bytes.hpp>
#include <orv/file_io.hpp>
#include <orv/log.hpp>
#include <orv/utf8.hpp>

#include <fmt/core.h>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv_zivu::output {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "orv_zivu::output::files";

// Every PDF export of the process gets a work folder of its own, also when two overlap.
std::atomic<std::uint64_t> pdf_exports{0};

orv::Result<void> write_out(const fs::path& destination, const std::optional<fs::path>& open_document,
                            std::string_view bytes, std::uint64_t revision) {
  // Past this point a cancel comes too late: the destination is replaced whole or not at all.
  ORV_TRY(unless_cancelled());
  begin_export_stage(ExportStage::Writing);
  auto written = orv_files::save::export_file(destination, open_document, orv::as_bytes(bytes), revision);
  if (!written) return orv::fail(written.error());
  return {};
}

std::string unescaped_title(const fs::path& destination) {
  if (destination.filename().empty()) return {};
  return orv::lossy_utf8(destination.stem().string());
}

// A plain write of a file in the export's own work folder.
orv::Result<void> write_plain_file(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return orv::fail_errno(errno, path.string());
  auto w = orv::write_all(fd, bytes);
  ::close(fd);
  if (!w) return orv::fail(w.error().context(path.string()));
  return {};
}

orv::Result<HtmlOutput> write_page(std::string_view text, const std::optional<fs::path>& folder,
                                   const ExportRequest& request) {
  auto out = ORV_TRY(render_html(text, folder, PictureMode::embed()));
  ORV_TRY(write_out(request.destination, request.open_document, page_frame(page_title(request.destination), out.html),
                    request.revision));
  out.html.clear();
  return out;
}

orv::Result<HtmlOutput> write_linked(std::string_view text, const std::optional<fs::path>& folder,
                                     const ExportRequest& request) {
  PictureContext pictures;
  pictures.mode = PictureMode::in_folder(request.destination.parent_path() /
                                         fmt::format("{}_files", unescaped_title(request.destination)));
  pictures.base = folder;
  auto written = [&]() -> orv::Result<HtmlOutput> {
    auto out = ORV_TRY(render_output(text, pictures));
    ORV_TRY(write_out(request.destination, request.open_document,
                      page_frame(page_title(request.destination), out.html), request.revision));
    out.html.clear();
    return out;
  }();
  if (!written && pictures.folder_made) {
    std::error_code ec;
    fs::remove_all(pictures.mode.folder, ec);
    if (ec) orv::log_error(kTarget, "zivu: the half-made picture folder stays: {}", orv::errno_text(ec.value()));
  }
  return written;
}

// What the PDF layout lays out wrong in the page's own sheet, set again in terms it handles: a
// cell's padding and borders take no room there (text lands on the rules, a padded border reads
// as a column of its own, and borders do not collapse), so the rules go on the table and its rows
// and the worker pads the cells and draws the rules between columns itself; a link inside a
// superscript falls back to the line; a code block's background is only read in its long form;
// a list inside a list keeps the outer list's margins as a browser does not; and a diagram stands
// off what follows it as a browser's line box keeps it.
constexpr std::string_view kPdfLayoutStyle =
    "table{border:1px solid #d0d7de}tr{border-top:1px solid #d0d7de}th,td{border:0;padding:0}"
    "sup a{vertical-align:super}"
    "pre{background-color:#f6f8fa}li ul,li ol{margin-top:0;margin-bottom:0}div.diagram{margin-bottom:.5em}";

std::string frame_with_style(std::string_view title, std::string_view style, std::string_view body) {
  return fmt::format(
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>{}</title><style>{}</style></head>\n<body>\n{}\n"
      "</body></html>\n",
      title, style, body);
}

orv::Result<HtmlOutput> set_out_as_pdf(std::string_view text, const std::optional<fs::path>& folder,
                                       const ExportRequest& request, const fs::path& work) {
  std::error_code ec;
  fs::create_directories(work, ec);
  if (ec) return orv::fail_errno(ec.value(), work.string());
  PictureContext pictures;
  pictures.mode = PictureMode::pdf_folder(work / "files");
  pictures.base = folder;
  auto out = ORV_TRY(render_output(text, pictures));
  ORV_TRY(write_plain_file(work / "page.html",
                           pdf_page_frame(page_title(request.destination), break_long_runs(out.html))));
  out.html.clear();
  const fs::path pdf = work / "out.pdf";
  {
    // The client stops and reaps the worker when it goes, also after a failed request.
    ORV_TRY(unless_cancelled());
    begin_export_stage(ExportStage::Pages);
    auto client = ORV_TRY(orv_pdf_engine::PdfClient::launch());
    ORV_TRY(client.html_to_pdf(work, "page.html", pdf, export_progress()));
  }
  auto bytes = orv::read_file(pdf);
  if (!bytes) return orv::fail(bytes.error().context(pdf.string()));
  ORV_TRY(write_out(request.destination, request.open_document, *bytes, request.revision));
  return out;
}

orv::Result<HtmlOutput> write_pdf(std::string_view text, const std::optional<fs::path>& folder,
                                  const ExportRequest& request) {
  const std::uint64_t n = pdf_exports.fetch_add(1);
  const fs::path work = request.temporary_base / fmt::format("pdf-{}", n);
  auto out = set_out_as_pdf(text, folder, request, work);
  std::error_code ec;
  fs::remove_all(work, ec);
  // The destination is written by now; a work folder that stays is still this export's failure.
  if (out && ec) return orv::fail_errno(ec.value(), work.string());
  return out;
}

orv::Result<HtmlOutput> write_text(std::string_view text, const ExportRequest& request) {
  ORV_TRY(write_out(request.destination, request.open_document, export_plain(text), request.revision));
  return HtmlOutput{};
}

}  // namespace

const std::string_view kPageStyle =
    "body{font-family:sans-serif;font-size:11pt;line-height:1.5;color:#1f2328;max-width:48rem;margin:2rem auto;"
    "padding:0 1rem}pre{background:#f6f8fa;padding:.75em;white-space:pre-wrap}code{font-family:monospace}"
    "table{border-collapse:collapse}th,td{border:1px solid #d0d7de;padding:.3em .6em}blockquote{margin-left:0;"
    "padding-left:1em;border-left:3px solid #d0d7de;color:#59636e}img,svg{max-width:100%}div.math{text-align:"
    "center}span.math svg{vertical-align:middle}";

std::string_view export_format_name(ExportFormat format) {
  switch (format) {
    case ExportFormat::Page: return "Page";
    case ExportFormat::Linked: return "Linked";
    case ExportFormat::Pdf: return "Pdf";
    case ExportFormat::Text: return "Text";
  }
  return "?";
}

std::string page_frame(std::string_view title, std::string_view body) {
  return frame_with_style(title, kPageStyle, body);
}

std::string pdf_page_frame(std::string_view title, std::string_view body) {
  return frame_with_style(title, fmt::format("{}{}", kPageStyle, kPdfLayoutStyle), body);
}

std::string page_title(const fs::path& destination) { return escape_html(unescaped_title(destination)); }

orv::Result<HtmlOutput> write_export_files(ExportFormat format, std::string_view text,
                                           const std::optional<fs::path>& document_folder,
                                           const ExportRequest& request, orv::Progress* progress) {
  ExportProgressScope scope(progress);
  begin_export_stage(ExportStage::Drawing);
  orv::Result<HtmlOutput> out = [&] {
    switch (format) {
      case ExportFormat::Page: return write_page(text, document_folder, request);
      case ExportFormat::Linked: return write_linked(text, document_folder, request);
      case ExportFormat::Pdf: return write_pdf(text, document_folder, request);
      case ExportFormat::Text: break;
    }
    return write_text(text, request);
  }();
  if (out) orv::log_info(kTarget, "zivu: exported {}, revision {}", export_format_name(format), request.revision);
  return out;
}

}  // namespace orv_zivu::output
