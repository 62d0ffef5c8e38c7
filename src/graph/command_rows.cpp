/*
 * Ties the "build_graph" command to the function of that name, passing it the state from the
 * call's context.
 */
#include "graph/command_rows.hpp"

#include "graph/graph.hpp"
#include "vault/app_state.hpp"

namespace quorvel::graph {

std::vector<ipc::CommandRow> command_rows() {
  using ipc::command;
  using ipc::Context;
  using ipc::Run;
  return {
      command("build_graph", Run::Sync, [](Context& c) { return build_graph(c.state); }),
  };
}

}  // namespace quorvel::graph
