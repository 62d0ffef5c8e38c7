#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace quorvel::test {

// A private PostgreSQL 15 cluster for one test run: initdb into a fresh temporary folder, the
// server listening only on a unix socket in that folder, removed when the object dies. PostgreSQL
// refuses to run as root, so under root the cluster belongs to and runs as "nobody".
class PgServer {
 public:
  PgServer() = default;
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // Returns once the server accepts connections (bounded wait).
  std::expected<void, std::string> start();
  void stop();

  // libpq connection text for the superuser "postgres".
  std::string conninfo() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace quorvel::test
