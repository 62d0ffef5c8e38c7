/*
 * Answers sign-in, sign-up and table requests over HTTP and keeps their data in a PostgreSQL it
 * starts itself. The server hands each GET and POST to handle, which records it, applies the
 * chosen fault, checks the API key and passes it on to auth_token, auth_signup or rest. Sign-in
 * and sign-up put a token into tokens_, and rest turns that token back into the user id the row
 * policy checks. One mutex guards this state and the single database connection, so requests run
 * one after another. start must succeed before requests are served, and stop wakes stalled
 * requests before it joins the server thread.
 */
#include "cloud_standin.hpp"

#include <httplib.h>
#include <libpq-fe.h>
#include <sodium.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "common/uuid.hpp"

namespace quorvel::test {
namespace {

using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Only reported to the client as expires_in. No clock runs here: a token stays accepted until
// expire_tokens is called.
constexpr std::int64_t kTokenLifetimeSeconds = 3600;

// The only policy is for authenticated, so anon holds the grants but sees no rows and has its
// inserts refused. The second argument of current_setting makes a missing setting NULL instead of
// an error, and NULL matches no user_id. Row security does not bind the table's owner, which is
// the role that runs this script. Roles belong to the whole PostgreSQL cluster, so the script
// fails on one that already has them.
constexpr const char* kSchema = R"sql(
CREATE ROLE anon NOLOGIN;
CREATE ROLE authenticated NOLOGIN;
CREATE TABLE auth_users (
  id text PRIMARY KEY,
  email text NOT NULL UNIQUE,
  salt bytea NOT NULL,
  hash bytea NOT NULL,
  confirmed boolean NOT NULL
);
CREATE TABLE sync_note_updates (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  note_id text NOT NULL,
  device_id text NOT NULL,
  rev bigint NOT NULL,
  ciphertext_b64 text NOT NULL,
  aad text NOT NULL,
  created_at bigint NOT NULL
);
ALTER TABLE sync_note_updates ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_rows ON sync_note_updates TO authenticated
  USING (user_id = current_setting('request.jwt.claim.sub', true))
  WITH CHECK (user_id = current_setting('request.jwt.claim.sub', true));
GRANT SELECT, INSERT, UPDATE ON sync_note_updates TO anon, authenticated;
)sql";

// The names a query may use. rest joins column names into the SQL as plain text, so a name must be
// found here first; filter values travel as parameters instead.
const std::set<std::string> kColumns = {"id",  "user_id",        "note_id", "device_id",
                                        "rev", "ciphertext_b64", "aad",     "created_at"};
// Filters on these are cast to bigint. Compared as text, "10" would sort before "9".
const std::set<std::string> kNumberColumns = {"rev", "created_at"};

// Gives two characters per byte. sodium_bin2hex also writes a closing NUL, so for 16 bytes the
// buffer holds 33 characters and pop_back leaves 32.
std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

// A 32-byte keyed hash with the salt as its key. Sign-up passes the 16 hex characters of
// random_hex(8) as they are, so sign-in must restore exactly those 16 characters, not the 8 bytes
// they spell.
std::string password_hash(const std::string& password, const std::string& salt) {
  std::string hash(32, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                     reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
  return hash;
}

// Owns one libpq result and clears it once. A copy would clear the same result again, so exec
// hands it out in a unique_ptr. The accessors return copied strings, which outlive the result.
struct PgResult {
  PGresult* result = nullptr;
  ~PgResult() {
    if (result) PQclear(result);
  }
  bool ok() const {
    const auto status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  // The field is null when the result carries no error; that becomes an empty string.
  std::string sqlstate() const {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state ? state : "";
  }
  std::string message() const {
    const char* text = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return text ? text : "";
  }
  std::string value(int row = 0, int column = 0) const { return PQgetvalue(result, row, column); }
  int rows() const { return PQntuples(result); }
};

// Text parameters only; a binary one (bytea) is passed as hex text "\x…".
std::unique_ptr<PgResult> exec(PGconn* db, const std::string& sql, const std::vector<std::string>& params = {}) {
  // These pointers borrow from params, which outlives the call because PQexecParams waits for the
  // result.
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  auto out = std::make_unique<PgResult>();
  // With no types given the server infers them, hence the casts in the SQL; the last 0 asks for
  // results as text. This call takes a single statement, so the schema script goes through PQexec
  // instead.
  out->result = PQexecParams(db, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0);
  return out;
}

// Writes the text form PostgreSQL reads as bytea: the two bytes 0x41 0x0a become \x410a.
std::string bytea_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

json error_body(const std::string& code, const std::string& message) {
  return json{{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}};
}

// Expects header names already in lower case. The scheme must be spelled "Bearer " exactly; its 7
// characters are cut off and the rest is the token.
std::optional<std::string> bearer(const CloudStandin::Request& request) {
  auto found = request.headers.find("authorization");
  if (found == request.headers.end() || found->second.rfind("Bearer ", 0) != 0) return std::nullopt;
  return found->second.substr(7);
}

}  // namespace

CloudStandin::CloudStandin() : server_(std::make_unique<httplib::Server>()), anon_key_("anon-" + random_hex(16)) {
  auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    Request request;
    request.method = req.method;
    request.target = req.target;
    for (const auto& [name, value] : req.headers) {
      // HTTP header names ignore case, while the lookups for "apikey", "authorization" and
      // "prefer" do not, so the names are lowered once here.
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      request.headers[lower] = value;
    }
    request.body = req.body;
    Reply reply = handle(request);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    res.set_content(reply.body, reply.content_type);
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
}

// The server thread and the handlers use this object, and destroying a thread that is still
// joinable would end the process.
CloudStandin::~CloudStandin() { stop(); }

// Each step needs the one before it. A failure returns at once and leaves what was already opened
// for stop to close.
std::expected<void, std::string> CloudStandin::start() {
  if (sodium_init() < 0) return std::unexpected("sodium_init failed");
  if (auto started = pg_.start(); !started) return started;
  db_ = PQconnectdb(pg_.conninfo().c_str());
  if (PQstatus(db_) != CONNECTION_OK) return std::unexpected(std::string("connect: ") + PQerrorMessage(db_));
  PGresult* schema = PQexec(db_, kSchema);
  const bool schema_ok = PQresultStatus(schema) == PGRES_COMMAND_OK;
  // The message belongs to the result, so it is copied before PQclear.
  const std::string schema_error = PQresultErrorMessage(schema);
  PQclear(schema);
  if (!schema_ok) return std::unexpected("schema: " + schema_error);
  // Binding before the thread starts makes port_ final before base_url can be used.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return std::unexpected("no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Returning earlier would let a caller connect to, or stop, a server that is not yet listening.
  // The wait gives up after 10 seconds.
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) return std::unexpected("server did not start");
    std::this_thread::sleep_for(1ms);
  }
  return {};
}

// The order matters: stalled handlers are released first, or the join would wait for them forever,
// and the connection is closed only after the join, when no handler can still use it. stopping_ is
// not reset afterwards.
void CloudStandin::stop() {
  {
    // Setting the flag under the lock keeps a handler from missing the wake-up between its check
    // and its sleep. The lock is dropped before the join, since handlers need it to finish.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
  if (db_) {
    PQfinish(db_);
    db_ = nullptr;
  }
  pg_.stop();
}

std::string CloudStandin::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void CloudStandin::set_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
}

void CloudStandin::require_confirmation(bool on) {
  std::lock_guard lock(mutex_);
  require_confirmation_ = on;
}

// Old tokens are remembered rather than dropped, so that rest can answer "JWT expired" for them
// and an invalid signature for tokens it never issued.
void CloudStandin::expire_tokens() {
  std::lock_guard lock(mutex_);
  for (const auto& [token, user] : tokens_) expired_[token] = true;
  tokens_.clear();
}

std::vector<CloudStandin::Request> CloudStandin::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string CloudStandin::table_dump() {
  std::lock_guard lock(mutex_);
  // Runs as the connecting role, because rest's role change ends with its transaction. json_agg
  // over no rows is NULL, hence the coalesce: an empty table gives "[]", a failed query an empty
  // string.
  auto result = exec(db_, "SELECT coalesce(json_agg(t), '[]'::json)::text FROM sync_note_updates t");
  return result->ok() ? result->value() : "";
}

std::int64_t CloudStandin::row_count() {
  std::lock_guard lock(mutex_);
  auto result = exec(db_, "SELECT count(*) FROM sync_note_updates");
  return result->ok() ? std::stoll(result->value()) : -1;
}

// Holds the mutex for the whole request; the methods called from here rely on that and do not
// lock. The request is recorded before any check, so requests() also shows those refused or
// answered by a fault.
CloudStandin::Reply CloudStandin::handle(const Request& request) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  switch (fault_) {
    case Fault::Status500Html:
      return Reply{500, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html", {}};
    case Fault::Html200:
      return Reply{200, "<!DOCTYPE html><html><body>maintenance</body></html>", "text/html", {}};
    case Fault::Stall:
      // Waiting releases the mutex, so tests can still read requests() or call stop. Switching the
      // fault off does not free a request already waiting here.
      stop_cv_.wait(lock, [&] { return stopping_; });
      return Reply{503, "", "text/plain", {}};
    case Fault::None:
      break;
  }
  auto key = request.headers.find("apikey");
  if (key == request.headers.end() || key->second != anon_key_) {
    return Reply{401, json{{"message", "Invalid API key"}}.dump(), "application/json", {}};
  }
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (request.method == "POST" && path == "/auth/v1/token") return auth_token(request);
  if (request.method == "POST" && path == "/auth/v1/signup") return auth_signup(request);
  if (path == "/rest/v1/sync_note_updates") return rest(request);
  return Reply{404, json{{"message", "not found"}}.dump(), "application/json", {}};
}

// Call with the mutex held. Sessions are keyed by token, so one user can hold several at once. The
// refresh token is not stored.
std::string CloudStandin::issue_session(const std::string& user_id, const std::string& email) {
  const std::string token = "at-" + random_hex(24);
  tokens_[token] = user_id;
  json reply = {{"access_token", token},
                {"token_type", "bearer"},
                {"expires_in", kTokenLifetimeSeconds},
                {"refresh_token", "rt-" + random_hex(16)},
                {"user", {{"id", user_id}, {"aud", "authenticated"}, {"email", email}}}};
  return reply.dump();
}

CloudStandin::Reply CloudStandin::auth_token(const Request& request) {
  if (request.target.find("grant_type=password") == std::string::npos) {
    return Reply{400, json{{"error", "unsupported_grant_type"}}.dump(), "application/json", {}};
  }
  auto body = json::parse(request.body, nullptr, false);
  // A body that fails to parse is not an object. Indexing a missing key adds a null, which is not
  // a string, so it also ends in this 400 instead of an exception.
  if (!body.is_object() || !body["email"].is_string() || !body["password"].is_string()) {
    return Reply{400, json{{"error", "invalid_request"}}.dump(), "application/json", {}};
  }
  // An unknown email and a wrong password get the same reply.
  auto invalid = [] {
    return Reply{400,
                 json{{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}}.dump(),
                 "application/json",
                 {}};
  };
  auto user = exec(db_, "SELECT id, encode(salt, 'hex'), encode(hash, 'hex'), confirmed FROM auth_users WHERE email = $1",
                   {body["email"].get<std::string>()});
  if (!user->ok() || user->rows() != 1) return invalid();
  // Two hex digits make one byte: the stored salt arrives as 32 digits and becomes 16 bytes again.
  std::string salt(user->value(0, 1).size() / 2, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char*>(salt.data()), salt.size(), user->value(0, 1).c_str(),
                 user->value(0, 1).size(), nullptr, nullptr, nullptr);
  std::string hash(32, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), user->value(0, 2).c_str(),
                 user->value(0, 2).size(), nullptr, nullptr, nullptr);
  if (password_hash(body["password"].get<std::string>(), salt) != hash) return invalid();
  // Checked after the password, so a wrong password on an unconfirmed account still reads as
  // invalid credentials. "t" is PostgreSQL's text for true.
  if (user->value(0, 3) != "t") {
    return Reply{400, json{{"error", "invalid_grant"}, {"error_description", "Email not confirmed"}}.dump(),
                 "application/json", {}};
  }
  return Reply{200, issue_session(user->value(0, 0), body["email"].get<std::string>()), "application/json", {}};
}

CloudStandin::Reply CloudStandin::auth_signup(const Request& request) {
  auto body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body["email"].is_string() || !body["password"].is_string()) {
    return Reply{400, json{{"code", 400}, {"msg", "invalid request"}}.dump(), "application/json", {}};
  }
  const std::string email = body["email"].get<std::string>();
  const std::string password = body["password"].get<std::string>();
  if (email.find('@') == std::string::npos) {
    return Reply{400, json{{"code", 400}, {"msg", "Unable to validate email address: invalid format"}}.dump(),
                 "application/json", {}};
  }
  if (password.size() < 6) {
    return Reply{422, json{{"code", 422}, {"msg", "Password should be at least 6 characters."}}.dump(),
                 "application/json", {}};
  }
  const std::string id = new_uuid();
  const std::string salt = random_hex(8);
  // No lookup comes first: the UNIQUE constraint on email refuses a second account.
  auto inserted = exec(db_, "INSERT INTO auth_users VALUES ($1, $2, $3::bytea, $4::bytea, $5)",
                       {id, email, bytea_hex(salt), bytea_hex(password_hash(password, salt)),
                        require_confirmation_ ? "f" : "t"});
  if (!inserted->ok()) {
    return Reply{422, json{{"code", 422}, {"msg", "User already registered"}}.dump(), "application/json", {}};
  }
  if (require_confirmation_) {
    json user = {{"id", id}, {"aud", "authenticated"}, {"email", email}, {"confirmation_sent_at", "2026-01-01T00:00:00Z"}};
    return Reply{200, user.dump(), "application/json", {}};
  }
  return Reply{200, issue_session(id, email), "application/json", {}};
}

CloudStandin::Reply CloudStandin::rest(const Request& request) {
  auto fail = [](int status, const std::string& code, const std::string& message) {
    return Reply{status, error_body(code, message).dump(), "application/json", {}};
  };
  // The role and the account the request runs as: the anon key alone reads nothing.
  std::string role = "anon";
  std::string subject;
  auto token = bearer(request);
  if (!token) return fail(401, "PGRST301", "No authorization header");
  if (*token != anon_key_) {
    if (expired_.count(*token)) return fail(401, "PGRST301", "JWT expired");
    auto found = tokens_.find(*token);
    if (found == tokens_.end()) return fail(401, "PGRST301", "JWSError JWSInvalidSignature");
    role = "authenticated";
    subject = found->second;
  }

  httplib::Params params;
  const auto query_at = request.target.find('?');
  // Repeated names are kept, so rev=gt.5&rev=lte.9 becomes two conditions joined by AND.
  if (query_at != std::string::npos) httplib::detail::parse_query_text(request.target.substr(query_at + 1), params);

  std::string sql;
  std::vector<std::string> values;
  bool count = false;
  if (auto prefer = request.headers.find("prefer"); prefer != request.headers.end()) {
    count = prefer->second.find("count=exact") != std::string::npos;
  }
  std::string where;
  std::string order;
  std::string limit;
  std::string on_conflict;
  std::string select = "*";
  for (const auto& [name, value] : params) {
    if (name == "order") {
      // "rev.desc" splits into column and direction; a bare "rev" sorts ascending. Each parameter
      // names one column.
      const auto dot = value.find('.');
      const std::string column = value.substr(0, dot);
      const std::string direction = dot == std::string::npos ? "asc" : value.substr(dot + 1);
      if (!kColumns.count(column) || (direction != "asc" && direction != "desc")) {
        return fail(400, "PGRST100", "failed to parse order");
      }
      order += (order.empty() ? " ORDER BY " : ", ") + column + " " + direction;
    } else if (name == "limit") {
      if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
        return fail(400, "PGRST100", "failed to parse limit");
      }
      limit = " LIMIT " + value;
    } else if (name == "select") {
      if (value != "*") {
        std::string columns;
        std::size_t start = 0;
        // For "id,rev" the first pass takes "id" and moves start to 3; the second finds no comma
        // and takes the rest. The <= lets "id," reach its empty last name, which is refused.
        while (start <= value.size()) {
          const auto comma = value.find(',', start);
          const std::string column = value.substr(start, comma - start);
          if (!kColumns.count(column)) return fail(400, "PGRST100", "failed to parse select");
          columns += (columns.empty() ? "" : ", ") + column;
          if (comma == std::string::npos) break;
          start = comma + 1;
        }
        select = columns;
      }
    } else if (name == "on_conflict") {
      on_conflict = value;
    } else if (kColumns.count(name)) {
      // Only the first dot splits, so values may contain dots. rev=gt.5 as the first filter gives
      // "rev > $1::bigint" with the value "5".
      const auto dot = value.find('.');
      if (dot == std::string::npos) return fail(400, "PGRST100", "failed to parse filter");
      const std::string op = value.substr(0, dot);
      static const std::map<std::string, std::string> kOps = {
          {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
      auto sql_op = kOps.find(op);
      if (sql_op == kOps.end()) return fail(400, "PGRST100", "failed to parse filter");
      values.push_back(value.substr(dot + 1));
      where += (where.empty() ? " WHERE " : " AND ") + name + " " + sql_op->second + " $" +
               std::to_string(values.size()) + (kNumberColumns.count(name) ? "::bigint" : "::text");
    } else {
      return fail(400, "PGRST100", "unknown query parameter " + name);
    }
  }

  Reply reply;
  if (request.method == "GET") {
    // The inner SELECT applies order and limit before json_agg folds the rows into one JSON text.
    sql = "SELECT coalesce(json_agg(t), '[]'::json)::text FROM (SELECT " + select + " FROM sync_note_updates" +
          where + order + limit + ") t";
  } else {
    bool merge = false;
    if (auto prefer = request.headers.find("prefer"); prefer != request.headers.end()) {
      merge = prefer->second.find("resolution=merge-duplicates") != std::string::npos;
    }
    // With no filters, values is still empty, so the body below becomes $1.
    if (!where.empty() || !order.empty()) return fail(400, "PGRST100", "filters on insert");
    if (merge && on_conflict != "id") return fail(400, "PGRST100", "merge needs on_conflict=id");
    values.push_back(request.body);
    // Turns a JSON array of objects into table rows. A key left out becomes NULL, which the NOT
    // NULL columns refuse, and that ends as a 400.
    sql = "INSERT INTO sync_note_updates SELECT * FROM json_populate_recordset(NULL::sync_note_updates, $" +
          std::to_string(values.size()) + "::json)";
    if (merge) {
      sql += " ON CONFLICT (id) DO UPDATE SET user_id = excluded.user_id, note_id = excluded.note_id, "
             "device_id = excluded.device_id, rev = excluded.rev, ciphertext_b64 = excluded.ciphertext_b64, "
             "aad = excluded.aad, created_at = excluded.created_at";
    }
    reply.status = 201;
  }

  (void)exec(db_, "BEGIN");
  (void)exec(db_, "SET LOCAL ROLE " + role);
  (void)exec(db_, "SELECT set_config('request.jwt.claim.sub', $1, true)", {subject});
  // Runs between BEGIN and COMMIT because the role and the user id are set for this transaction
  // only. Either ending returns the shared connection to its own role.
  auto result = exec(db_, sql, values);
  std::unique_ptr<PgResult> counted;
  if (result->ok() && count) {
    // Counts under the same role and policy but without the limit, so it gives the full total. An
    // insert's values hold the body, for which this query has no parameter.
    counted = exec(db_, "SELECT count(*) FROM sync_note_updates" + where,
                   request.method == "GET" ? values : std::vector<std::string>{});
  }
  if (!result->ok()) {
    (void)exec(db_, "ROLLBACK");
    const std::string state = result->sqlstate();
    // 42501 is a missing privilege or a row the policy refuses, and 23505 is a duplicate key, such
    // as a plain insert of an existing id.
    const int status = state == "42501" ? 403 : state == "23505" ? 409 : 400;
    return fail(status, state, result->message());
  }
  (void)exec(db_, "COMMIT");
  if (request.method == "GET") reply.body = result->value();
  if (counted && counted->ok()) {
    const int shown = request.method == "GET" ? static_cast<int>(json::parse(reply.body).size()) : 0;
    reply.headers["Content-Range"] =
        (shown > 0 ? "0-" + std::to_string(shown - 1) : std::string("*")) + "/" + counted->value();
  }
  return reply;
}

}  // namespace quorvel::test
