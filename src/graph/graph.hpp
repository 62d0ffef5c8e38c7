#pragma once

#include <vector>

#include "errors/cmd_error.hpp"
#include "graph/record.hpp"
#include "notes/records.hpp"
#include "store/notes.hpp"
#include "vault/app_state.hpp"

namespace quorvel::graph {

// Every note of the open vault as a node, and the typed edges between them, computed afresh.
CmdResult<Graph> build_graph(vault::AppState& state);

// The graph of the rows, taken in the order given (the notes' insertion order).
Graph graph_of_rows(const std::vector<store::GraphNoteRow>& rows);
GraphData graph_from_rows(const std::vector<store::GraphNoteRow>& rows);

}  // namespace quorvel::graph
