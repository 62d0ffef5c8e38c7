// The files of one vault that outlive the registry's word on them: its database, the mark that it
// had one, and the exports that must never land on them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "vault/vaults.hpp"
#include "vault/vaults_file.hpp"

namespace quorvel::vault::vaults {

namespace fs = std::filesystem;

VaultsResult<void> check_database(const Paths& paths, const VaultEntry& entry) {
  auto folder = paths.vault_dir(entry.id);
  if (!folder) return std::unexpected(folder.error());
  const fs::path database = *folder / kDatabaseFile;
  std::error_code ec;
  // Deleted meanwhile: its folder left its name before its files went.
  if (fs::symlink_status(*folder, ec).type() == fs::file_type::not_found) {
    return std::unexpected(VaultsError{VaultsError::Kind::NotFound, {}});
  }
  const bool opened_before = fs::exists(*folder / kOpenedMarkFile, ec) || entry.last_opened != entry.created_at;
  if (!opened_before) return {};
  const auto status = fs::status(database, ec);
  if (status.type() == fs::file_type::not_found) {
    return std::unexpected(VaultsError{VaultsError::Kind::DatabaseMissing, database.string()});
  }
  if (ec) return std::unexpected(file::io_error(ec));
  const auto size = fs::file_size(database, ec);
  if (!ec && size == 0) return std::unexpected(VaultsError{VaultsError::Kind::DatabaseEmpty, database.string()});
  return {};
}

VaultsResult<void> mark_database_made(const Paths& paths, std::string_view id) {
  auto folder = paths.vault_dir(id);
  if (!folder) return std::unexpected(folder.error());
  const fs::path mark = *folder / kOpenedMarkFile;
  std::error_code ec;
  if (fs::exists(mark, ec)) return {};
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(file::io_errno());
  if (::fsync(fd) != 0) {
    auto error = file::io_errno();
    ::close(fd);
    return std::unexpected(error);
  }
  ::close(fd);
  return file::sync_directory(*folder);
}

VaultsResult<void> refuse_vault_folders(const fs::path& data_dir, const fs::path& target) {
  std::error_code ec;
  // Links are resolved as far as the path exists, so a link into the data folder counts as inside.
  const fs::path data = fs::weakly_canonical(data_dir, ec);
  if (ec) return std::unexpected(file::io_error(ec));
  const fs::path resolved = fs::weakly_canonical(fs::absolute(target, ec), ec);
  if (ec) return std::unexpected(file::io_error(ec));
  const bool inside = std::mismatch(data.begin(), data.end(), resolved.begin(), resolved.end()).first == data.end();
  if (inside) return std::unexpected(VaultsError{VaultsError::Kind::InVaultFolders, target.string()});
  return {};
}

}  // namespace quorvel::vault::vaults
