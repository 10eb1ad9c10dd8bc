#include <orv_tavu_component/documents/render/links.hpp>

#include <orv_gui/window/portal.hpp>

#include <orv/allowed_link.hpp>
#include <orv/log.hpp>

namespace orv_tavu_component::documents::render {

void open_link(const std::shared_ptr<const LinkCallback>& on_link, const std::string& url, orv_gui::EventContext& ecx) {
  orv::log_info(log_target, "markdown: a link opens");
  if (!ecx.app) return;
  if (on_link) {
    if (ecx.window) (*on_link)(url, *ecx.window, *ecx.app);
    return;
  }
  // A document's address could name any scheme; the desktop only gets web and mail links.
  if (!orv::is_allowed_link(url)) {
    orv::log_warn(log_target, "markdown: a link is not opened: {}", url);
    return;
  }
  orv_gui::open_url(*ecx.app, url);
}

}  // namespace orv_tavu_component::documents::render
