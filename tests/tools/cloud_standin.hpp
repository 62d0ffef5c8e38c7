#pragma once

#include <condition_variable>
#include <expected>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pg_server.hpp"

typedef struct pg_conn PGconn;

namespace httplib {
class Server;
}

namespace quorvel::test {

// A loopback stand-in of the account-sync backend: the password grant and the sign-up of its
// authentication service, and the REST table "sync_note_updates" with the query forms the client
// uses (column filters, ordering, a row limit, counting, and the upsert on "id"). Its rows live in
// a real PostgreSQL; every REST request runs as a non-superuser role whose row-level policy
// admits only the rows of the account the bearer token belongs to. Faults are switched on by the
// tests.
class CloudStandin {
 public:
  enum class Fault {
    None,
    Status500Html,  // every reply 500 with an HTML page
    Html200,        // every reply 200 with an HTML page
    Stall,          // no reply until stopped
  };

  struct Request {
    std::string method;
    std::string target;  // path and query
    std::map<std::string, std::string> headers;
    std::string body;
  };

  CloudStandin();
  ~CloudStandin();

  // Starts PostgreSQL and the server on a free loopback port; returns once both accept.
  std::expected<void, std::string> start();
  void stop();
  std::string base_url() const;
  const std::string& anon_key() const { return anon_key_; }

  void set_fault(Fault fault);
  // Sign-ups wait for an e-mail confirmation (no session) while this is set.
  void require_confirmation(bool on);
  // Every token handed out so far stops being accepted.
  void expire_tokens();

  std::vector<Request> requests() const;
  // Every stored row as JSON text, read past the row rules.
  std::string table_dump();
  std::int64_t row_count();

 private:
  struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::map<std::string, std::string> headers;
  };
  Reply handle(const Request& request);
  Reply auth_token(const Request& request);
  Reply auth_signup(const Request& request);
  Reply rest(const Request& request);
  std::string issue_session(const std::string& user_id, const std::string& email);

  PgServer pg_;
  PGconn* db_ = nullptr;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string anon_key_;
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  Fault fault_ = Fault::None;
  bool require_confirmation_ = false;
  std::map<std::string, std::string> tokens_;  // access token → user id
  std::map<std::string, bool> expired_;        // access tokens no longer accepted
  std::vector<Request> requests_;
};

}  // namespace quorvel::test
