#include <orv_markdown/parse.hpp>

#include <orv_markdown/internal.hpp>

namespace orv_markdown {

orv::Result<Node> parse(std::string_view text, const ParseOptions& options) {
  const Constructs& c = options.constructs;
  if (c.mdx_esm || c.mdx_expression_flow || c.mdx_expression_text || c.mdx_jsx_flow || c.mdx_jsx_text)
    return orv::fail(orv::ErrorKind::Unsupported, "mdx constructs are not supported");
  Node root(NodeKind::Root);
  detail::parse_blocks(text, options, root);
  return root;
}

}  // namespace orv_markdown
