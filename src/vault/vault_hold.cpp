#include "vault/vault_hold.hpp"

#include <map>
#include <mutex>
#include <string>

#include "vault/vaults_file.hpp"

namespace quorvel::vault {
namespace {

// The claims of this process, by lock file. flock would refuse a second opening of the lock file
// in this very process, so openings here share the claim instead of taking the lock again.
struct Claims {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<const FileLock>> by_file;
};

Claims& claims() {
  static Claims instance;
  return instance;
}

}  // namespace

vaults::VaultsResult<VaultHold> hold_vault(const vaults::Paths& paths, std::string_view vault_id) {
  auto folder = paths.vault_dir(vault_id);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  const std::string file = (std::filesystem::absolute(*folder, ec) / vaults::kVaultLockFile).lexically_normal().string();
  if (ec) return std::unexpected(vaults::file::io_error(ec));

  Claims& all = claims();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.by_file, [](const auto& claim) { return claim.second.expired(); });
  if (auto held = all.by_file[file].lock()) return held;
  auto taken = FileLock::take(file, FileLock::Wait::No);
  if (!taken) {
    if (taken.error() == std::errc::resource_unavailable_try_again) {
      return std::unexpected(vaults::VaultsError{vaults::VaultsError::Kind::InUse, {}});
    }
    // The folder went away with its vault (a deletion moves it off its name first).
    if (taken.error() == std::errc::no_such_file_or_directory) {
      return std::unexpected(vaults::VaultsError{vaults::VaultsError::Kind::NotFound, {}});
    }
    return std::unexpected(vaults::file::io_error(taken.error()));
  }
  auto held = std::make_shared<const FileLock>(std::move(*taken));
  all.by_file[file] = held;
  return held;
}

}  // namespace quorvel::vault
