/*
 * Binds the two web vault commands to their handlers. Each run builds its own HttpClient from the
 * app's environment, with the default limits and an empty stop token, so no stop can be requested
 * through it.
 */
#include "sync/web/command_rows.hpp"

#include "sync/web/pull.hpp"
#include "sync/web/push.hpp"

namespace quorvel::sync {

std::vector<ipc::CommandRow> web_command_rows() {
  using ipc::command;
  using ipc::Context;
  using ipc::Run;
  using ipc::Text;
  return {
      command("web_pull_vault", Run::Async,
              [](Context& c, std::string base_url) {
                return web_pull_vault(c.state, HttpClient{c.app.env()}, base_url);
              },
              Text{"baseUrl"}),
      command("web_push_vault", Run::Async,
              [](Context& c, std::string base_url) {
                return web_push_vault(c.state, HttpClient{c.app.env()}, base_url);
              },
              Text{"baseUrl"}),
  };
}

}  // namespace quorvel::sync
