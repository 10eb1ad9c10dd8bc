#include <orv_markdown/parse.hpp>

#include <orv_markdown/internal.hpp>

#include <cstdint>

namespace orv_markdown {

orv::Result<Node> parse(std::string_view text, const ParseOptions& options) {
  const Constructs& c = options.constructs;
  if (c.mdx_esm || c.mdx_expression_flow || c.mdx_expression_text || c.mdx_jsx_flow || c.mdx_jsx_text)
    return orv::fail(orv::ErrorKind::Unsupported, "mdx constructs are not supported");
  if (text.size() >= size_t(UINT32_MAX))
    return orv::fail(orv::ErrorKind::Unsupported, "texts of 4 GiB and more are not supported");
  // Every array and field of the tree comes from the parse's own blocks of memory.
  detail::TreeArenaScope arena;
  Node root(NodeKind::Root);
  detail::parse_blocks(text, options, root);
  return root;
}

}  // namespace orv_markdown
