#include "notes/records.hpp"

namespace quorvel::notes {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const NoteFull& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"body", note.body},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"rev", note.rev}};
}

void to_json(nlohmann::ordered_json& out, const NoteSummary& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"updated_at", note.updated_at},
         {"pinned", note.pinned}};
}

void to_json(nlohmann::ordered_json& out, const TrashedNote& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"updated_at", note.updated_at},
         {"pinned", note.pinned},
         {"deleted_at", note.deleted_at}};
}

void to_json(nlohmann::ordered_json& out, const HistoryEntry& entry) {
  out = {{"id", entry.id},
         {"rev", entry.rev},
         {"created_at", entry.created_at},
         {"device_id", entry.device_id}};
}

}  // namespace quorvel::notes
