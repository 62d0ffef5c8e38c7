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

// The same in two steps, for a caller that looks at the reply as it came before reading it.
std::expected<std::string, WebSyncError> fetch_pull_reply(const HttpClient& client, std::string_view base_url,
                                                          const DerivedKeys& keys);
std::expected<std::optional<std::string>, WebSyncError> vault_text_of(std::string pull_reply);

// Replaces the remote vault with `vault` (the JSON text of the pushed blob).
std::expected<void, WebSyncError> push_vault_blob(const HttpClient& client, std::string_view base_url,
                                                  const DerivedKeys& keys, std::string_view vault);

}  // namespace quorvel::sync
