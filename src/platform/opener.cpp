/*
 * Starts xdg-open detached through the shared process helper and returns that helper's result
 * unchanged.
 */
#include "platform/opener.hpp"

#include "common/process.hpp"

namespace quorvel::platform {

std::expected<void, std::string> open_with_system(const std::string& target) {
  return start_detached("xdg-open", {target});
}

}  // namespace quorvel::platform
