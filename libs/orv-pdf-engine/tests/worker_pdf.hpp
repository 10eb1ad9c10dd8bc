// A page of HTML set out as PDF by the real worker, through the client as the editor asks for it.
#pragma once

#include "support.hpp"

#include <orv_pdf_engine/client.hpp>

#include <cstdlib>
#include <filesystem>

namespace pdf_test {

// The worker's PDF of `dir`/page.html, written to `dir`/out.pdf; empty after a failure, which the
// test is told of.
inline std::filesystem::path worker_html_to_pdf(const std::filesystem::path& dir) {
  ::setenv("ORV_PDF_WORKER", ORV_PDF_WORKER_PATH, 1);
  auto client = orv_pdf_engine::PdfClient::launch();
  ::unsetenv("ORV_PDF_WORKER");
  EXPECT_TRUE(client) << client.error().text();
  if (!client) return {};
  auto r = client->html_to_pdf(dir, "page.html", dir / "out.pdf");
  EXPECT_TRUE(r) << r.error().text();
  if (!r) return {};
  return dir / "out.pdf";
}

}  // namespace pdf_test
