#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace quorvel {

// A folder only this user can enter (0700), made fresh under the system's temporary folder
// (TMPDIR when set) and removed with everything in it when the object dies. Temporary copies of
// note text and screenshots live here, out of reach of other local users.
class PrivateDir {
 public:
  static std::expected<PrivateDir, std::string> create(const std::string& prefix);

  PrivateDir(PrivateDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  PrivateDir& operator=(PrivateDir&&) = delete;
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  ~PrivateDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit PrivateDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Creates the folder and every missing parent with owner-only access (0700); folders that exist
// keep their mode.
std::error_code create_private_folder(const std::filesystem::path& folder);

}  // namespace quorvel
