/*
 * Builds one command that adds or drops temporary triggers on the open vault's connection. While
 * they exist, SQLite aborts an insert or update of a row in main.notes with the chosen text, and
 * the code that saves notes runs unchanged.
 */
#include "save_failure_switch.hpp"

#include <expected>
#include <string>

#include "store/sql.hpp"
#include "vault/app_state.hpp"
#include "vault/session.hpp"

namespace quorvel::tools {
namespace {

// Temporary triggers belong to the connection: the vault file itself never holds them.
constexpr const char* kFailWrites =
    "CREATE TEMP TRIGGER IF NOT EXISTS test_full_insert BEFORE INSERT ON main.notes "
    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS test_full_update BEFORE UPDATE ON main.notes "
    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
// IF EXISTS here and IF NOT EXISTS above let the command be sent twice with the same value, or off
// without a previous on.
constexpr const char* kLetWritesThrough =
    "DROP TRIGGER IF EXISTS temp.test_full_insert; DROP TRIGGER IF EXISTS temp.test_full_update;";

}  // namespace

ipc::CommandRow save_failure_switch() {
  return ipc::command(
      "test_fail_saves", ipc::Run::Sync,
      [](ipc::Context& context, bool fail) -> std::expected<void, std::string> {
        return context.state.with_session([&](vault::VaultSession* session) -> std::expected<void, std::string> {
          // A null session means no vault is open, so there is no connection to hold the triggers.
          if (session == nullptr) return std::unexpected("vault locked");
          auto done = store::sql_of(session->db).execute_script(fail ? kFailWrites : kLetWritesThrough);
          if (!done) return std::unexpected(done.error().message());
          return {};
        });
      },
      ipc::Boolean{"fail"});
}

}  // namespace quorvel::tools
