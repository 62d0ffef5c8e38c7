#pragma once

#include <string_view>

namespace quorvel {

// The companion web service's address when the page names none. Any address the page itself
// gives for the service must be this one.
inline constexpr std::string_view kWebServiceUrl = "https://quorvel.app";

}  // namespace quorvel
