#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/cmd_error.hpp"
#include "sync/http_exchange.hpp"
#include "vault/app_state.hpp"

namespace quorvel::sync {

struct WebPullSummary {
  std::int64_t imported_notes = 0;
  std::int64_t imported_folders = 0;
  std::int64_t skipped = 0;
  std::int64_t skipped_unchanged = 0;
  std::int64_t decrypt_errors = 0;
  std::int64_t auto_merged = 0;
  std::int64_t conflicts = 0;
  std::vector<std::string> conflict_titles;
  std::string wallet_address;
  std::string base_url;
};

void to_json(nlohmann::ordered_json& out, const WebPullSummary& summary);

struct PulledFolder {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
};

// Parents before their children; folders caught in a cycle come last, at the top level.
std::vector<PulledFolder> order_parents_first(std::vector<PulledFolder> folders);

// Brings the open vault's notes and folders up to the web copy. With `only_vault`, a run that
// finds another vault open fails before it reads or writes anything of it.
CmdResult<WebPullSummary> web_pull_vault(vault::AppState& state, const HttpClient& client,
                                         const std::string& base_url,
                                         const std::optional<std::string>& only_vault = std::nullopt);

}  // namespace quorvel::sync
