#pragma once

#include <string>

#include "errors/cmd_error.hpp"
#include "exchange/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::exchange {

// Writes every live note of the open vault into `target_dir` as an exchange folder: one
// Markdown file per note in directories that mirror the vault's folders, the manifest
// ".quorvel-export-manifest.json" and a baseline copy of every body in ".quorvel-baseline".
// Nothing is deleted; files of the same name are replaced. Holds the vault lock for the whole
// run. Two notes that would land on the same path both survive: the later ones get "-" and the
// first eight characters of their id before ".md" (the manifest records the real path). Every
// file is written through a temporary file and a rename, and no link inside the folder is
// followed. A manifest that cannot be written fails the export ("io: …").
CmdResult<ExportSummary> export_vault_to_dir(vault::AppState& state, const std::string& target_dir);

}  // namespace quorvel::exchange
