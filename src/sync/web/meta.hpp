#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sync {

// The per-note bookkeeping of the last pull that wrote the note.
struct WebMeta {
  std::optional<std::string> baseline_body;
  std::optional<std::string> project;
  std::optional<std::string> proof_hash;
  std::optional<std::string> proof_tx;
};

// {"baseline_body":…,"project":…,"proofHash":…,"proofTx":…}, compact, absent values as null.
std::string write_web_meta(const std::string& baseline_body, const std::optional<std::string>& project,
                           const std::optional<std::string>& proof_hash, const std::optional<std::string>& proof_tx);

// Each value only when present as a string; anything unreadable reads as absent.
WebMeta read_web_meta(const std::optional<std::string>& text);

}  // namespace quorvel::sync
