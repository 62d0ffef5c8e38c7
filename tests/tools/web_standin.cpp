/*
 * Plays the vault server over HTTP on the loopback address, keeping vaults in memory by wallet
 * address. The vault route passes each body to handle(), which logs it, applies a pending hold or
 * fault, checks the signature and then serves a pull or merges a push. The control routes let
 * another process set some faults, read the logged bodies and rewrite a note. mutex_ guards the
 * state shared by server threads and the test, and released_cv_ wakes waiting requests on
 * release() or stop(). Code that changes a vault must also drop its entry in reply_cache_.
 */
#include "web_standin.hpp"

#include <httplib.h>
#include <sodium.h>

#include <chrono>

#include "common/bytes.hpp"
#include "identity/recovery.hpp"
#include "sync/web/constants.hpp"
#include "sync/web/keys.hpp"
#include "sync/web/records.hpp"
#include "sync/web/seal.hpp"
#include "support/hex.hpp"

namespace quorvel::test {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// How far a record's time may lie from the stand-in's clock.
constexpr std::int64_t kAuthWindowMs = 15 * 60 * 1000;

// Multiplies the number so far by 58 and adds the next digit, carrying from byte to byte. "5R" has
// the digits 4 and 24: 4 * 58 + 24 = 256, so the low byte becomes 0, the carry 1 is appended, and
// the reversed result is 01 00. Empty text gives no bytes; a character outside the alphabet gives
// none at all.
std::optional<Bytes> base58_decode(const std::string& text) {
  static constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  Bytes out;  // little-endian digits of the number
  for (char c : text) {
    const auto digit = kAlphabet.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    unsigned carry = static_cast<unsigned>(digit);
    for (auto& byte : out) {
      carry += 58u * byte;
      byte = static_cast<std::uint8_t>(carry & 0xff);
      carry >>= 8;
    }
    while (carry > 0) {
      out.push_back(static_cast<std::uint8_t>(carry & 0xff));
      carry >>= 8;
    }
  }
  // A leading '1' is the digit zero and leaves no trace in the loop above, yet it stands for a
  // whole zero byte. The zeros are appended at the high end, which the reversal puts first.
  for (char c : text) {
    if (c != '1') break;
    out.push_back(0);
  }
  return Bytes(out.rbegin(), out.rend());
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The address whose key signed the record, or none when the record does not hold.
std::optional<std::string> check_auth(const json& auth) {
  if (!auth.is_object()) return std::nullopt;
  const auto address = auth.value("walletAddress", std::string());
  const auto signature_text = auth.value("signature", std::string());
  const auto message = auth.value("message", std::string());
  if (!auth.contains("timestamp") || !auth["timestamp"].is_number_integer()) return std::nullopt;
  const auto timestamp = auth["timestamp"].get<std::int64_t>();
  // The signature covers only the message, so the message must contain the same timestamp that is
  // checked next. Otherwise an old signed message could be sent with a new time.
  if (message != std::string(sync::kAuthMessagePrefix) + std::to_string(timestamp)) return std::nullopt;
  // Applies in both directions: a record 900,000 ms old or that far ahead still passes, one
  // millisecond more does not.
  if (std::llabs(now_ms() - timestamp) > kAuthWindowMs) return std::nullopt;
  auto key = base58_decode(address);
  auto signature = base58_decode(signature_text);
  // The address is itself the Ed25519 public key, hence 32 bytes; a detached signature has 64.
  // libsodium reads these fixed sizes from bare pointers, so the lengths must be checked before
  // the call.
  if (!key || !signature || key->size() != 32 || signature->size() != 64) return std::nullopt;
  if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key->data()) != 0) {
    return std::nullopt;
  }
  return address;
}

// Replaces a match where it stands, so the list keeps its order; an unknown id goes to the end.
void upsert_by_id(json& list, const json& item) {
  for (auto& existing : list) {
    if (existing["id"] == item["id"]) {
      existing = item;
      return;
    }
  }
  list.push_back(item);
}

}  // namespace

WebStandin::WebStandin() : server_(std::make_unique<httplib::Server>()) {
  server_->Post("/api/vault", [this](const httplib::Request& request, httplib::Response& response) {
    Reply reply = handle(request.body);
    if (reply.status == -1) {  // a reply too large to build: streamed in pieces
      // Announces 200 MiB but holds only one shared piece of 1 MiB, which is sent 200 times.
      constexpr std::size_t kHuge = 200u * 1024 * 1024;
      response.set_content_provider(kHuge, "application/json",
                                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                      static const std::string piece(1 << 20, ' ');
                                      (void)offset;
                                      return sink.write(piece.data(), std::min(length, piece.size()));
                                    });
      return;
    }
    response.status = reply.status;
    if (!reply.location.empty()) response.set_header("Location", reply.location);
    // A JSON type would make the server gzip every reply, which costs the stand-in far more time
    // than the desktop spends on the reply; the desktop reads the body whatever its type.
    const std::string type =
        reply.content_type == "application/json" ? "application/vnd.quorvel.vault+json" : reply.content_type;
    // Redirect replies have no body pointer; they become an empty string here and, like the empty
    // 503 of a stall, skip the content provider below.
    const std::shared_ptr<const std::string> body = reply.body ? reply.body : std::make_shared<const std::string>();
    if (body->empty()) {
      response.set_content(std::string(), type);
      return;
    }
    // Sent straight from the shared text: a vault of many megabytes is not copied per request.
    response.set_content_provider(body->size(), type,
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    // Called again with a growing offset until the whole size is
                                    // sent: 10 MiB goes out as 4, 4 and 2. The captured pointer
                                    // keeps the text alive even if a push drops it from the cache
                                    // meanwhile.
                                    constexpr std::size_t kPiece = 4u << 20;
                                    return sink.write(body->data() + offset, std::min(length, kPiece));
                                  });
  });
  server_->Post("/control/fault", [this](const httplib::Request& request, httplib::Response& response) {
    // Only these three can be set over HTTP, by a body that is exactly the name; the other faults
    // need set_fault().
    static const std::map<std::string, Fault> kFaults = {
        {"none", Fault::None}, {"status500", Fault::Status500}, {"stall", Fault::Stall}};
    auto it = kFaults.find(request.body);
    if (it == kFaults.end()) {
      response.status = 400;
      return;
    }
    set_fault(it->second);
  });
  server_->Post("/control/finalise", [this](const httplib::Request& request, httplib::Response& response) {
    const auto body = json::parse(request.body, nullptr, false);
    // The test hands over the identity phrase, as the browser holding the wallet would have it.
    auto seed_hex = recovery::passphrase_from_mnemonic(body.is_object() ? body.value("phrase", "") : "", "");
    // A bad phrase, an unknown vault and an unknown note all give the same 404.
    if (!seed_hex ||
        !finalise_proof(*seed_hex, body.value("noteId", ""), body.value("tx", ""))) {
      response.status = 404;
    }
  });
  server_->Get("/control/bodies", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(json(bodies()).dump(), "application/json");
  });
}

WebStandin::~WebStandin() { stop(); }

void WebStandin::start() {
  // The system picks a free port. base_url() is meaningful only after this line.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Bounded wait for the listening loop; the socket is bound already, so connections queue.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
}

// Waiting requests are woken before the join, which could otherwise last as long as their 30 s
// wait. The mutex is let go first because those requests need it to finish. A second call finds no
// thread to join.
void WebStandin::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_cv_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string WebStandin::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Clearing released_ makes a new stall wait even after an earlier release(). Nothing is notified,
// so requests already stalled stay so until release(), stop() or their timeout.
void WebStandin::set_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  released_ = false;
}

// Arms a hold for a single pull. `on_held` runs on the server's thread once that pull has arrived.
void WebStandin::hold_next_pull(std::function<void()> on_held) {
  std::lock_guard lock(mutex_);
  hold_pull_ = true;
  released_ = false;
  on_held_ = std::move(on_held);
}

// The flag stays set until set_fault() or hold_next_pull() clears it, so a release that comes
// before the waiting request still counts.
void WebStandin::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_cv_.notify_all();
}

std::vector<std::string> WebStandin::bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

std::size_t WebStandin::pushes() const {
  std::lock_guard lock(mutex_);
  return pushes_;
}

std::optional<std::string> WebStandin::vault_of(const std::string& address) const {
  std::lock_guard lock(mutex_);
  auto it = vaults_.find(address);
  if (it == vaults_.end()) return std::nullopt;
  return it->second.dump();
}

// Dropping the cached reply makes the next pull show the new vault.
void WebStandin::set_vault(const std::string& address, const std::string& vault_text) {
  std::lock_guard lock(mutex_);
  vaults_[address] = json::parse(vault_text);
  reply_cache_.erase(address);
}

// None when no vault or more than one is stored, since the choice would be ambiguous.
std::optional<std::string> WebStandin::only_address() const {
  std::lock_guard lock(mutex_);
  if (vaults_.size() != 1) return std::nullopt;
  return vaults_.begin()->first;
}

// Acts like another device that holds the same seed: derives the keys, finds the vault by its
// address, decrypts the note, sets "proofTx" and seals it again. The stored note is touched only
// after each step has succeeded, so a false result leaves the vault as it was.
bool WebStandin::finalise_proof(const std::string& seed_hex, const std::string& note_id, const std::string& tx) {
  const Bytes seed = from_hex(seed_hex);
  auto keys = sync::derive_keys_from_solana_seed(seed);
  if (!keys) return false;
  // A view into `keys`, which must outlive it.
  const ByteView sym(keys->sym_key.data(), keys->sym_key.size());
  std::lock_guard lock(mutex_);
  auto it = vaults_.find(keys->vault_address);
  if (it == vaults_.end()) return false;
  for (auto& note : it->second["notes"]) {
    if (note["id"] != note_id) continue;
    auto opened = sync::decrypt_blob(sym, note["ciphertext"].get<std::string>(), note["nonce"].get<std::string>());
    if (!opened) return false;
    auto plain = json::parse(as_text(*opened), nullptr, false);
    if (!plain.is_object()) return false;
    plain["proofTx"] = tx;
    const std::string text = plain.dump();
    auto sealed = sync::encrypt_blob(sym, as_bytes(text));
    if (!sealed) return false;
    note["ciphertext"] = sealed->ciphertext;
    note["nonce"] = sealed->nonce;
    // The newer time marks the note as changed for a client that compares times.
    note["updatedAt"] = now_ms();
    reply_cache_.erase(keys->vault_address);
    return true;
  }
  return false;
}

// Turns each object into an array of seven values in a fixed order: id, ciphertext, nonce, link,
// created, updated, deleted. A missing link or deletion time becomes null, so the later positions
// do not shift.
std::string WebStandin::positional(const std::string& vault_text, bool short_note) const {
  json vault = json::parse(vault_text);
  json out = json::object();
  for (const char* list : {"notes", "folders"}) {
    const char* link = std::string_view(list) == "notes" ? "folderId" : "parentId";
    json rows = json::array();
    for (const auto& item : vault[list]) {
      json row = json::array({item["id"], item["ciphertext"], item["nonce"], item.value(link, json()),
                              item["createdAt"], item["updatedAt"], item.value("deletedAt", json())});
      // `rows` is still empty only for the first note, so that row alone is cut from seven values
      // to six.
      if (short_note && std::string_view(list) == "notes" && rows.empty()) row.erase(row.size() - 1);
      rows.push_back(row);
    }
    out[list] = rows;
  }
  return out.dump();
}

// Holds the mutex throughout, apart from the callback and the waits, so requests are served one at
// a time and a pull cannot see a half-merged push.
WebStandin::Reply WebStandin::handle(const std::string& body) {
  auto text = [](std::string content, int status = 200, std::string content_type = "application/json") {
    return Reply{status, std::make_shared<const std::string>(std::move(content)), std::move(content_type), {}};
  };
  std::unique_lock lock(mutex_);
  // Logged before any check, so bodies() also contains requests that are refused or answered with
  // a fault.
  bodies_.push_back(body);
  const json request = json::parse(body, nullptr, false);
  const std::string action = request.is_object() ? request.value("action", "") : "";

  if (action == "pull" && hold_pull_) {
    // Cleared before waiting, so a second pull that arrives meanwhile passes through.
    hold_pull_ = false;
    auto on_held = std::move(on_held_);
    if (on_held) {
      // The callback may call release() or other methods that lock the mutex, which would deadlock
      // if it were still held.
      lock.unlock();
      on_held();
      lock.lock();
    }
    // The vault is looked up only after this wait, so the held pull returns whatever was pushed in
    // the meantime.
    released_cv_.wait_for(lock, 30s, [&] { return released_ || stopping_; });
  }

  // The faults named here answer every action, before the signature is looked at. The remaining
  // ones fall through and only alter the reply to a pull.
  switch (fault_) {
    case Fault::Status500:
      return text("boom", 500, "text/plain");
    case Fault::NotJson:
      return text("<html><body>Gateway</body></html>", 200, "text/html");
    case Fault::Huge:
      // The status -1 tells the route to stream the oversized body.
      return Reply{-1, {}, {}, {}};
    case Fault::Stall:
      released_cv_.wait_for(lock, 30s, [&] { return released_ || stopping_; });
      return text("", 503);
    case Fault::RedirectFile:
      return Reply{307, {}, "application/json", "file:///etc/passwd"};
    case Fault::RedirectOtherHost:
      return Reply{307, {}, "application/json", "http://localhost:" + std::to_string(port_) + "/api/vault"};
    default:
      break;
  }

  if (!request.is_object() || !request.contains("auth")) return text("bad request", 400);
  const auto address = check_auth(request["auth"]);
  if (!address) return text("unauthorized", 401);
  if (action == "pull") {
    auto it = vaults_.find(*address);
    if (it == vaults_.end()) return text(R"({"vault":null,"message":"no vault"})");
    // Only unaltered replies are cached; those changed by a fault are built anew below and never
    // stored.
    if (fault_ == Fault::None) {
      // Building the reply of a large vault costs the stand-in more than the desktop spends on
      // it; it changes only with a push.
      auto cached = reply_cache_.find(*address);
      // The vault travels as a JSON string inside the JSON reply, so it is serialised twice:
      // {"vault":"{\"notes\":[...]}"}.
      if (cached == reply_cache_.end()) {
        cached =
            reply_cache_.emplace(*address, std::make_shared<const std::string>(json{{"vault", it->second.dump()}}.dump()))
                .first;
      }
      return Reply{200, cached->second, "application/json", {}};
    }
    std::string vault_text = it->second.dump();
    if (fault_ == Fault::VaultNotJson) vault_text = "<vault/>";
    if (fault_ == Fault::Positional) vault_text = positional(vault_text, false);
    if (fault_ == Fault::ShortPositional) vault_text = positional(vault_text, true);
    if (fault_ == Fault::WrongType) {
      json vault = json::parse(vault_text);
      // Digits in quotes: the value looks right but is a string where a number belongs.
      if (!vault["notes"].empty()) vault["notes"][0]["createdAt"] = "1700000000000";
      vault_text = vault.dump();
    }
    return text(json{{"vault", vault_text}}.dump());
  }
  if (action == "push") {
    if (!request.contains("vault") || !request["vault"].is_string() || !request.contains("solanaAddress")) {
      return text("bad push", 400);
    }
    const json pushed = json::parse(request["vault"].get<std::string>(), nullptr, false);
    if (!pushed.is_object() || !pushed["notes"].is_array() || !pushed["folders"].is_array()) {
      return text("bad vault", 400);
    }
    reply_cache_.erase(*address);
    // Stored under the address that signed the request; "solanaAddress" only has to be present. A
    // first push creates a null entry here, which the next line turns into two empty lists.
    auto& stored = vaults_[*address];
    if (!stored.is_object()) stored = json{{"notes", json::array()}, {"folders", json::array()}};
    // Notes the upload leaves out (unchanged since the last pull) stay as they are.
    for (const auto& note : pushed["notes"]) upsert_by_id(stored["notes"], note);
    for (const auto& folder : pushed["folders"]) upsert_by_id(stored["folders"], folder);
    // Reached only by accepted pushes, so pushes() leaves out refused ones.
    ++pushes_;
    return text(R"({"ok":true})");
  }
  return text("unknown action", 400);
}

}  // namespace quorvel::test
