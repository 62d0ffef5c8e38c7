#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/cmd_error.hpp"
#include "sync/http_exchange.hpp"
#include "vault/app_state.hpp"

namespace quorvel::sync {

struct WebPushSummary {
  std::int64_t pushed_notes = 0;
  std::int64_t pushed_folders = 0;
  std::int64_t skipped_unchanged = 0;
  std::int64_t auto_merged = 0;
  std::int64_t conflicts = 0;
  std::vector<std::string> conflict_titles;
  std::int64_t unreadable_rows = 0;  // folder and note rows passed over because their columns do not read
  std::string wallet_address;
  std::string base_url;
};

void to_json(nlohmann::ordered_json& out, const WebPushSummary& summary);

// Sends the open vault's notes and folders to the web copy, merging notes changed on both sides.
// With `only_vault`, a run that finds another vault open fails before it reads anything of it.
CmdResult<WebPushSummary> web_push_vault(vault::AppState& state, const HttpClient& client,
                                         const std::string& base_url,
                                         const std::optional<std::string>& only_vault = std::nullopt);


}  // namespace quorvel::sync
