#pragma once

#include <string>

namespace quorvel::config {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// Everything the shell needs to build the application, fixed at build time.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  std::string page_scheme;  // the page's own origin is <page_scheme>://localhost
  std::string ipc_scheme;
  std::string content_security_policy;
  std::string deep_link_scheme;

  std::string page_origin() const { return page_scheme + "://localhost"; }
  std::string ipc_origin() const { return ipc_scheme + "://localhost"; }
};

AppConfig build_app_config();

}  // namespace quorvel::config
