// Printable annotations drawn into a page form: each one's normal appearance is painted above the
// page's content where its rectangle says, so that stamps, highlights and filled fields reach
// paper although the sheets carry no annotations of their own. Included by the printing sources.
#pragma once

#include <orv_platform/print/pdf_objects.hpp>

#include <optional>
#include <string>

namespace orv_platform::print {

inline constexpr long long annotation_hidden = 2;
inline constexpr long long annotation_print = 4;
inline constexpr long long annotation_no_rotate = 16;

struct FlattenedAnnotation {
  pdf::Handle appearance;
  Matrix placement;
};

// Appends one drawing line per printable annotation of `page` to `content` and names its
// appearance in `xobjects`.
orv::Result<> flatten_annotations(pdf::Handle page, std::string& content, pdf::Handle xobjects);

// The appearance stream to draw, or none when there is nothing to draw.
orv::Result<std::optional<pdf::Handle>> annotation_appearance(pdf::Handle annotation);

}  // namespace orv_platform::print
