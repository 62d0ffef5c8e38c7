#include "notes/folder_writer.hpp"

#include "common/text.hpp"
#include "store/folders.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::notes {

CmdResult<std::string> checked_folder_name(std::string_view name) {
  auto trimmed = trim_white_space(name);
  if (trimmed.empty()) return std::unexpected(CmdError::message("folder name required"));
  if (code_point_count(trimmed) > kMaxNameLength) {
    return std::unexpected(CmdError::message("folder name too long (at most " + std::to_string(kMaxNameLength) +
                                             " characters)"));
  }
  return std::string(trimmed);
}

CmdResult<std::string> create_named_folder(vault::VaultSession& session, std::string_view name,
                                           const std::optional<std::string>& parent_id, std::int64_t now) {
  auto checked = checked_folder_name(name);
  if (!checked) return std::unexpected(checked.error());
  auto id = store::create_folder(session.db, *checked, parent_id, now);
  if (!id) return std::unexpected(id.error());
  return std::move(*id);
}

CmdResult<void> rename_named_folder(vault::VaultSession& session, std::string_view id, std::string_view name,
                                    std::int64_t now) {
  auto checked = checked_folder_name(name);
  if (!checked) return std::unexpected(checked.error());
  if (auto renamed = store::rename_folder(session.db, id, *checked, now); !renamed) {
    return std::unexpected(renamed.error());
  }
  return {};
}

CmdResult<void> write_pulled_folder(vault::VaultSession& session, std::string_view id, std::string_view name,
                                    const std::optional<std::string>& parent_id, std::int64_t now) {
  if (auto written = store::upsert_folder(session.db, id, name, parent_id, now); !written) {
    return std::unexpected(written.error());
  }
  return {};
}

}  // namespace quorvel::notes
