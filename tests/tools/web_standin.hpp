#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace quorvel::test {

// A loopback stand-in of the web service's vault endpoint. It checks every authentication record
// the way the service does (Ed25519 under the address, message prefix, timestamp window), keeps
// one vault per address (notes that an upload leaves out stay), and sees only what the requests
// carry. Faults are switched on by the tests.
class WebStandin {
 public:
  enum class Fault {
    None,
    Status500,        // every reply 500 "boom"
    NotJson,          // 200 with an HTML page
    VaultNotJson,     // 200 with a "vault" text that is not JSON
    WrongType,        // createdAt given as a text
    Positional,       // records in positional form (seven values)
    ShortPositional,  // a positional note with six values
    Huge,             // 200 with a body of 200 MB
    Stall,            // never answers until released or stopped
    RedirectFile,     // 307 to file:///etc/passwd
    RedirectOtherHost,// 307 to the same port under "localhost"
  };

  WebStandin();
  ~WebStandin();

  void start();  // on a free loopback port; returns once it accepts connections
  void stop();
  int port() const { return port_; }
  std::string base_url() const;

  void set_fault(Fault fault);
  // Holds the next pull reply until release() (or 30 s); `on_held` runs when it is held.
  void hold_next_pull(std::function<void()> on_held = {});
  void release();

  // Every request body received, for the check that nothing travels unsealed.
  std::vector<std::string> bodies() const;
  std::size_t pushes() const;
  // The stored vault text of an address (the vault key's), or none.
  std::optional<std::string> vault_of(const std::string& address) const;
  void set_vault(const std::string& address, const std::string& vault_text);
  // The one address that has a vault, for tests with one identity.
  std::optional<std::string> only_address() const;
  // Plays the web app finalising a proof: with the identity seed (as the browser holds it),
  // opens the note, sets its proofTx and seals it again. False when the note is not stored.
  bool finalise_proof(const std::string& seed_hex, const std::string& note_id, const std::string& tx);

 private:
  // What one request gets. The body is shared, so a cached pull reply is sent without a copy.
  struct Reply {
    int status = 200;  // -1: the huge reply, streamed in pieces
    std::shared_ptr<const std::string> body;
    std::string content_type = "application/json";
    std::string location;
  };
  Reply handle(const std::string& body);
  std::string positional(const std::string& vault_text, bool short_note) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_cv_;
  bool released_ = false;
  bool stopping_ = false;
  bool hold_pull_ = false;
  std::function<void()> on_held_;
  Fault fault_ = Fault::None;
  std::vector<std::string> bodies_;
  std::size_t pushes_ = 0;
  std::map<std::string, nlohmann::ordered_json> vaults_;  // address → {"notes":[…],"folders":[…]}
  std::map<std::string, std::shared_ptr<const std::string>> reply_cache_;  // address → the pull reply
};

}  // namespace quorvel::test
