/*
 * Turns the web sync's per-note bookkeeping into JSON text and back. The push takes its merge base
 * from here, so a note whose baseline does not read back is sent without a merge.
 */
#include "sync/web/meta.hpp"

#include <nlohmann/json.hpp>

#include "sync/json_write.hpp"

namespace quorvel::sync {

std::string write_web_meta(const std::string& baseline_body, const std::optional<std::string>& project,
                           const std::optional<std::string>& proof_hash, const std::optional<std::string>& proof_tx) {
  std::string out = "{\"baseline_body\":";
  append_json_string(out, baseline_body);
  out += ",\"project\":";
  append_json_optional(out, project);
  out += ",\"proofHash\":";
  append_json_optional(out, proof_hash);
  out += ",\"proofTx\":";
  append_json_optional(out, proof_tx);
  out += '}';
  return out;
}

WebMeta read_web_meta(const std::optional<std::string>& text) {
  WebMeta meta;
  if (!text) return meta;
  // With exceptions off, broken JSON comes back as a discarded value, which is not an object and
  // so leaves by the same return as an array or a number.
  const auto value = nlohmann::json::parse(*text, nullptr, false);
  if (!value.is_object()) return meta;
  auto take = [&](const char* key, std::optional<std::string>& out) {
    auto it = value.find(key);
    if (it != value.end() && it->is_string()) out = it->get<std::string>();
  };
  take("baseline_body", meta.baseline_body);
  take("project", meta.project);
  take("proofHash", meta.proof_hash);
  take("proofTx", meta.proof_tx);
  return meta;
}

}  // namespace quorvel::sync
