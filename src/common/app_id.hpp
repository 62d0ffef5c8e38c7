#pragma once

#include <string_view>

namespace quorvel {

// The application's identifier. It names the data folder, the keychain service of quick unlock and
// the Secret Service schema, all of which are already on users' disks: it must never change.
inline constexpr std::string_view kAppId = "com.quorvel.desktop";

}  // namespace quorvel
