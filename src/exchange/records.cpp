/*
 * Writes the export and import summaries as JSON objects, through the to_json overloads that
 * nlohmann finds by argument type. An ordered_json keeps members as inserted, so moving a line
 * here changes the reply's order.
 */
#include "exchange/records.hpp"

namespace quorvel::exchange {

void to_json(nlohmann::ordered_json& out, const ExportSummary& summary) {
  out = {{"written_notes", summary.written_notes},
         {"written_folders", summary.written_folders},
         {"target_dir", summary.target_dir}};
}

void to_json(nlohmann::ordered_json& out, const ImportSummary& summary) {
  // A list without entries is still written, as an empty array.
  out = {{"imported_notes", summary.imported_notes},
         {"created_notes", summary.created_notes},
         {"unchanged_skipped", summary.unchanged_skipped},
         {"vault_newer_skipped", summary.vault_newer_skipped},
         {"conflicts", summary.conflicts},
         {"conflict_files", summary.conflict_files},
         {"files_without_id", summary.files_without_id},
         {"unreadable_files", summary.unreadable_files},
         {"target_dir", summary.target_dir}};
}

}  // namespace quorvel::exchange
