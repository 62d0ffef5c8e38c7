#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "common/env.hpp"
#include "errors/cmd_error.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

// A stored proof as the page reads it; field names and order are part of the command contract.
struct ProofOut {
  std::string note_hash_hex;
  std::string pubkey_b58;
  std::string signature_hex;
  std::int64_t signed_at = 0;
  std::optional<std::string> onchain_tx;
};

void to_json(nlohmann::ordered_json& out, const ProofOut& proof);

// Every byte as two lower-case hex digits, no separators.
std::string hex_encode(ByteView bytes);

// Signs the hash of the note's title and body with the vault's identity and stores it in place
// of any earlier proof.
CmdResult<ProofOut> prove_note(vault::AppState& state, const std::string& note_id);

// None when the note has no proof.
CmdResult<std::optional<ProofOut>> load_proof(vault::AppState& state, const std::string& note_id);

// Whether the stored proof still matches the note's present title and body and its signature
// holds; a note without a proof is simply not proved.
CmdResult<bool> verify_proof(vault::AppState& state, const std::string& note_id);

// The web page of a note: the base alone without a title, else "{base without trailing
// slashes}?open={percent-encoded title}".
std::string prove_page_url(std::string_view base, const std::optional<std::string>& note_title);

// Opens the note's page on the web service (its built-in address when base_url is absent) in
// the desktop's browser. Only http and https addresses are handed on.
CmdResult<void> open_prove_on_web(Env& env, const std::optional<std::string>& base_url,
                                  const std::optional<std::string>& note_title);

}  // namespace quorvel::notes
