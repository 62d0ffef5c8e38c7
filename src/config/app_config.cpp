#include "config/app_config.hpp"

#include "common/app_id.hpp"

namespace quorvel::config {

AppConfig build_app_config() {
  AppConfig config;
  config.product_name = "Quorvel";
  config.version = "0.0.2";
  config.identifier = std::string(kAppId);
  config.window = {"main", "Quorvel", 1100, 780, 720, 480};
  config.page_scheme = "quorvel-app";
  config.ipc_scheme = "ipc";
  // No inline script: rendered note bodies must never run code. Styles stay inline-capable for
  // the editor. The command channel is the only place the page may connect to besides itself.
  config.content_security_policy =
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
      "img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self' ipc: ipc://localhost blob:";
  config.deep_link_scheme = "quorvel";
  return config;
}

}  // namespace quorvel::config
