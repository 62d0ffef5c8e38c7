#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "sync/http_exchange.hpp"
#include "sync/web/error.hpp"
#include "sync/web/keys.hpp"

namespace quorvel::sync {

// Fetches the remote vault: its JSON text, or none when the service holds no vault.
std::expected<std::optional<std::string>, WebSyncError> pull_vault_blob(const HttpClient& client,
                                                                       std::string_view base_url,
                                                                       const DerivedKeys& keys);

// Replaces the remote vault with `vault` (the JSON text of the pushed blob).
std::expected<void, WebSyncError> push_vault_blob(const HttpClient& client, std::string_view base_url,
                                                  const DerivedKeys& keys, std::string_view vault);

}  // namespace quorvel::sync
