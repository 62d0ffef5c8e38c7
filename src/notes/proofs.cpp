/*
 * Signs a hash of a note's title and body with the vault's identity key, stores the proof, and
 * later checks it against the note as it then stands. Signing and checking get the hash from the
 * same helper, so both must keep using it or existing proofs would stop matching. Proofs leave
 * here as text, with the hash and signature in hex. Apart from this, the code builds the web
 * address of a note's page and passes it to the desktop opener once its scheme is accepted.
 */
#include "notes/proofs.hpp"

#include <algorithm>
#include <cctype>

#include "common/base58.hpp"
#include "common/web_service.hpp"
#include "identity/identity.hpp"
#include "notes/note_store.hpp"
#include "store/proofs.hpp"
#include "vault/open_vault.hpp"
#include "vault/identity_seed.hpp"
#include "vault/vault_service.hpp"

namespace quorvel::notes {
namespace {

using vault::VaultSession;

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

constexpr std::string_view kNoIdentity =
    "No identity \u2014 connect a 12-word phrase in Identity settings first.";

// The hash a proof of the note must carry: its stored title and the body of its current state.
CmdResult<identity::NoteHash> hash_of_note(VaultSession& session, const std::string& note_id) {
  auto note = read_stored_note(session, note_id);
  if (!note) return std::unexpected(note.error());
  return identity::note_hash(note->row.title, note->body);
}

ProofOut proof_out(const store::ProofRow& row) {
  return ProofOut{hex_encode(row.note_hash), base58_encode(row.pubkey), hex_encode(row.signature),
                  row.signed_at, row.onchain_tx};
}

// The characters a URL may carry unescaped. Explicit ranges keep the answer independent of the
// locale, which isalnum would not.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a UTF-8 character becomes several escapes: a space gives %20 and "é"
// gives %C3%A9. The reserve covers the worst case of three characters per byte.
std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    // Plain char may be signed; without the cast a byte above 127 could turn negative and index
    // outside the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 15]);
    }
  }
  return out;
}

// The opener hands its argument to whatever program the desktop pairs with it, so a file path,
// another scheme or an option-like text could start something other than a browser.
bool is_web_address(std::string_view url) {
  auto starts_with_scheme = [&](std::string_view scheme) {
    return url.size() >= scheme.size() &&
           std::ranges::equal(url.substr(0, scheme.size()), scheme, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  return starts_with_scheme("http://") || starts_with_scheme("https://");
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ProofOut& proof) {
  out = {{"note_hash_hex", proof.note_hash_hex},
         {"pubkey_b58", proof.pubkey_b58},
         {"signature_hex", proof.signature_hex},
         {"signed_at", proof.signed_at},
         {"onchain_tx", proof.onchain_tx ? nlohmann::ordered_json(*proof.onchain_tx) : nlohmann::ordered_json(nullptr)}};
}

std::string hex_encode(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // High half first, then low: 0xAF gives "af" and 0x05 gives "05", with the leading zero kept.
  for (const std::uint8_t b : bytes) {
    out.push_back(kLowerHex[b >> 4]);
    out.push_back(kLowerHex[b & 15]);
  }
  return out;
}

CmdResult<ProofOut> prove_note(vault::AppState& state, const std::string& note_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<ProofOut> {
    // The note is hashed before the seed is opened, so a missing or damaged note fails without the
    // secret being touched.
    auto hash = hash_of_note(session, note_id);
    if (!hash) return std::unexpected(hash.error());
    auto seed = vault::open_identity_seed(session);
    if (!seed) return std::unexpected(seed.error());
    if (!*seed) return std::unexpected(CmdError::message(std::string(kNoIdentity)));
    // The key pair's secret half lives in wiped memory and dies with `key` at the end of this
    // scope; only the public key and the signature leave it.
    auto key = identity::signing_key_from_seed((*seed)->view());
    // The seed is dropped as soon as the key is derived, and before the error check, so it is gone
    // on the failure path too.
    seed->reset();
    if (!key) return std::unexpected(key.error());
    const identity::Signature signature = identity::sign(*key, *hash);
    const identity::PublicKey public_key = key->public_key();
    // Taken after signing: the signature covers the hash alone, and the time is only stored beside
    // it.
    const std::int64_t signed_at = session.env.now_ms();
    if (auto saved = store::save_proof(session.db, note_id, *hash, public_key, signature, signed_at); !saved) {
      return std::unexpected(saved.error());
    }
    return ProofOut{hex_encode(*hash), identity::address(public_key), hex_encode(signature), signed_at,
                    std::nullopt};
  });
}

// Returns the proof as stored, without comparing it to the note; verify_proof does that.
CmdResult<std::optional<ProofOut>> load_proof(vault::AppState& state, const std::string& note_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::optional<ProofOut>> {
    auto row = store::load_proof(session.db, note_id);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<ProofOut>{};
    return std::optional<ProofOut>(proof_out(**row));
  });
}

CmdResult<bool> verify_proof(vault::AppState& state, const std::string& note_id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<bool> {
    auto row = store::load_proof(session.db, note_id);
    if (!row) return std::unexpected(row.error());
    if (!*row) return false;
    auto hash = hash_of_note(session, note_id);
    if (!hash) return std::unexpected(hash.error());
    const store::ProofRow& proof = **row;
    // Any change to the title or body since signing ends here with false. An unreadable note is an
    // error instead, so false is not given for a note that could not be checked.
    if (!std::ranges::equal(proof.note_hash, *hash)) return false;
    return identity::verify(proof.pubkey, *hash, proof.signature);
  });
}

// With base "B//" and title "My note" the result is "B?open=My%20note". Without a title the base
// comes back untouched, trailing slashes included.
std::string prove_page_url(std::string_view base, const std::optional<std::string>& note_title) {
  if (!note_title || note_title->empty()) return std::string(base);
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "?open=" + percent_encode(*note_title);
}

CmdResult<void> open_prove_on_web(Env& env, const std::optional<std::string>& base_url,
                                  const std::optional<std::string>& note_title) {
  const std::string url = prove_page_url(base_url ? std::string_view(*base_url) : kWebServiceUrl, note_title);
  // Tests the finished address, so a base given by the caller and the built-in one pass the same
  // check before anything is started.
  if (!is_web_address(url)) return std::unexpected(CmdError::message("open: unsupported address"));
  if (auto started = env.open(url); !started) {
    return std::unexpected(CmdError::message("open: " + started.error()));
  }
  return {};
}

}  // namespace quorvel::notes
