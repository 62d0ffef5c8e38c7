/*
 * Binds the account sync's command names to the functions that carry them out. A row holds the
 * name, the run mode, a lambda and the descriptors of its arguments, which follow the order of the
 * lambda's parameters after the Context. The commands that send requests use Run::Async; those
 * that only use the credential store or the application state use Run::Sync.
 */
#include "sync/cloud/command_rows.hpp"

#include "sync/cloud/account.hpp"
#include "sync/cloud/settings.hpp"
#include "sync/cloud/transfer.hpp"

namespace quorvel::sync {

std::vector<ipc::CommandRow> cloud_command_rows() {
  using ipc::command;
  using ipc::Context;
  using ipc::I64;
  using ipc::Run;
  using ipc::Text;
  using S = std::string;
  return {
      command("sync_save_config", Run::Sync,
              [](Context& c, const S& url, const S& anon_key) -> CmdResult<void> {
                // The sync functions fail with a SyncError; the declared return type makes the
                // lambda convert it to a command error.
                if (auto saved = sync_save_config(c.app.credentials(), url, anon_key); !saved) {
                  return std::unexpected(saved.error());
                }
                return {};
              },
              Text{"url"}, Text{"anonKey"}),
      command("sync_load_config", Run::Sync,
              [](Context& c) -> CmdResult<std::optional<SyncConfig>> {
                auto config = load_config(c.app.credentials());
                if (!config) return std::unexpected(config.error());
                // An empty optional is a successful reply here: it says that no backend has been
                // saved.
                return std::move(*config);
              }),
      command("sync_sign_out", Run::Sync,
              [](Context& c) -> CmdResult<void> {
                if (auto cleared = clear_session(c.app.credentials()); !cleared) {
                  return std::unexpected(cleared.error());
                }
                return {};
              }),
      command("sync_status", Run::Sync,
              [](Context& c) { return sync_status(c.state, c.app.credentials()); }),
      command("sync_sign_in", Run::Async,
              [](Context& c, const S& email, const S& password) {
                // Each call builds its own HttpClient from the environment; the temporary lives
                // until sync_sign_in has returned.
                return sync_sign_in(c.app.credentials(), HttpClient{c.app.env()}, email, password);
              },
              Text{"email"}, Text{"password"}),
      command("sync_sign_up", Run::Async,
              [](Context& c, const S& email, const S& password) {
                return sync_sign_up(c.app.credentials(), HttpClient{c.app.env()}, email, password);
              },
              Text{"email"}, Text{"password"}),
      command("sync_push_now", Run::Async,
              [](Context& c) { return sync_push_now(c.state, c.app.credentials(), HttpClient{c.app.env()}); }),
      command("sync_pull_now", Run::Async,
              [](Context& c, std::int64_t since_ts) {
                return sync_pull_now(c.app.credentials(), HttpClient{c.app.env()}, since_ts);
              },
              I64{"sinceTs"}),
  };
}

}  // namespace quorvel::sync
