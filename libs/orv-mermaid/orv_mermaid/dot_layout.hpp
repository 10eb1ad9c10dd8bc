// One graph layout through Graphviz's "dot", run only inside the layout helper program.
#pragma once

#include <orv_mermaid/graph_layout.hpp>

namespace orv_mermaid {

orv::Result<LayoutOutput> dot_layout(const LayoutInput& in);

}  // namespace orv_mermaid
