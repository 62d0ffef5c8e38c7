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

namespace {

std::string place_key(const std::optional<std::string>& parent, std::string_view name) {
  std::string k = parent ? "+" + *parent : std::string("-");
  k += '\0';
  k += name;
  return k;
}

}  // namespace

CmdResult<std::optional<std::string>> FolderChain::folder_for(const std::vector<std::string>& components,
                                                              std::int64_t now) {
  if (components.empty()) return std::optional<std::string>{};
  if (!loaded_) {
    auto rows = store::list_folders(session_.db);
    if (!rows) return std::unexpected(rows.error());
    for (auto& row : *rows) by_place_.insert_or_assign(place_key(row.parent_id, row.name), row.id);
    loaded_ = true;
  }
  // The walk hands in the same leading components file after file: they are found again in
  // the chain of the previous call instead of looked up one by one, so that the files of a
  // deep tree do not cost a lookup per folder above them each.
  std::size_t kept = 0;
  while (kept < chain_.size() && kept < components.size() && chain_[kept].component == components[kept]) ++kept;
  chain_.resize(kept);
  std::optional<std::string> parent;
  if (kept > 0) parent = chain_.back().id;
  if (kept == components.size()) return parent;
  // What is missing above one file is made in one transaction: a chain of thousands of
  // folders costs one commit, not one each. A failure ends the walk, and this chain with it.
  return session_.db.transaction([&]() -> CmdResult<std::optional<std::string>> {
    for (std::size_t i = kept; i < components.size(); ++i) {
      auto checked = checked_folder_name(utf8_lossy(components[i]));
      if (checked) {
        const std::string& name = *checked;
        const std::string place = place_key(parent, name);
        if (auto found = by_place_.find(place); found != by_place_.end()) {
          parent = found->second;
        } else {
          auto created = store::create_folder(session_.db, name, parent, now);
          if (!created) return std::unexpected(created.error());
          by_place_.emplace(place, *created);
          parent = std::move(*created);
        }
      }
      chain_.push_back({components[i], parent});
    }
    return parent;
  });
}

}  // namespace quorvel::notes
