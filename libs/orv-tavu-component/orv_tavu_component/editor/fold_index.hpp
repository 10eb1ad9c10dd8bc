// The fold regions of a long text without reading it whole after every keystroke: the indentation
// profile (each line's indent, or blank) is kept in step with the buffer's edits, and the regions,
// which depend on that profile alone, are worked out again only when it changed.
#pragma once

#include <orv_tavu_component/editor/folding.hpp>
#include <orv_tavu_component/editor/text_buffer.hpp>

#include <cstdint>
#include <vector>

namespace orv_tavu_component::editor {

class FoldIndex {
 public:
  // The regions of the buffer's text, as `fold_regions` gives them.
  const std::vector<FoldRegion>& regions(const TextBuffer& buffer);
  // Changes whenever the list `regions` returns may have changed.
  std::uint64_t generation() const { return generation_; }

 private:
  void sync(const TextBuffer& buffer);

  std::vector<std::uint64_t> profile_;
  std::vector<FoldRegion> regions_;
  std::uint64_t version_ = 0;
  bool built_ = false;
  bool stale_ = true;
  std::uint64_t generation_ = 0;
};

}  // namespace orv_tavu_component::editor
