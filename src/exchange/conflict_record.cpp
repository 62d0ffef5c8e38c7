/*
 * Keeps one JSON object per note in the baseline folder, keyed by file path, with two texts in
 * each value. Reading treats missing or malformed data as no record. Writing replaces the whole
 * object, so one entry is changed by reading, editing and writing back.
 */
#include "exchange/conflict_record.hpp"

#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "exchange/folder_fd.hpp"
#include "exchange/names.hpp"

namespace quorvel::exchange {
namespace {

// Never ".md": the baseline copies are the only Markdown files of the baseline folder.
std::string record_name(const std::string& id) { return id + ".conflicts.json"; }

}  // namespace

ConflictRecord read_conflicts(int baseline_folder, const std::string& id) {
  ConflictRecord record;
  // The id becomes part of a file name, so an unsafe one never reaches the file system.
  if (baseline_folder < 0 || !id_is_file_name_safe(id)) return record;
  auto file = read_regular_file_at(baseline_folder, record_name(id));
  if (!file) return record;
  // With exceptions off, bad JSON gives a discarded value, which the object check below turns
  // away.
  const auto json = nlohmann::json::parse(file->bytes, nullptr, false);
  if (!json.is_object()) return record;
  for (const auto& [place, entry] : json.items()) {
    if (!entry.is_object()) continue;
    const auto text = entry.find("text");
    const auto vault_body = entry.find("vault_body");
    if (text == entry.end() || !text->is_string() || vault_body == entry.end() || !vault_body->is_string()) continue;
    record[place] = {text->get<std::string>(), vault_body->get<std::string>()};
  }
  return record;
}

bool write_conflicts(int baseline_folder, const std::string& id, const ConflictRecord& record) {
  if (baseline_folder < 0 || !id_is_file_name_safe(id)) return false;
  const std::string name = record_name(id);
  // A file already missing counts as removed, so clearing twice succeeds.
  if (record.empty()) return ::unlinkat(baseline_folder, name.c_str(), 0) == 0 || errno == ENOENT;
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [place, entry] : record) json[place] = {{"text", entry.text}, {"vault_body", entry.vault_body}};
  // Invalid UTF-8 becomes U+FFFD here; the default handler would throw.
  return replace_file_at(baseline_folder, name, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .has_value();
}

}  // namespace quorvel::exchange
