// What the sheet builder and the annotation flattening read of PDF objects, over qpdf: type
// checks that say what was expected and what was found, numbers, boxes and inherited page entries.
// Only the printing sources include this (qpdf's headers stay out of everything else).
#pragma once

#include <orv_platform/print/sheets.hpp>

#include <orv/result.hpp>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv_platform::print::pdf {

using Handle = QPDFObjectHandle;

// "expected {Kind}, found {the object's kind}".
orv::Error type_error(std::string_view expected, Handle found);
// "the key {key} is missing".
orv::Error missing_key(std::string_view key);

orv::Result<Handle> expect_dictionary(Handle h);
orv::Result<Handle> expect_array(Handle h);
orv::Result<Handle> expect_stream(Handle h);
// A dictionary's entry that must be there.
orv::Result<Handle> required_key(Handle dict, std::string_view key);

orv::Result<std::vector<double>> read_numbers(Handle array);
orv::Result<std::vector<double>> read_page_box(Handle box);
orv::Result<std::optional<Handle>> inherited_page_entry(Handle page, std::string_view key);
orv::Result<PageGeometry> page_geometry(Handle page);

}  // namespace orv_platform::print::pdf
