// The vaults of 1,000 to 100,000 notes of 2 KB the scale benchmarks measure, made once through the
// notes service into a cache folder and reused by every later run.
#pragma once

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "notes/folders.hpp"
#include "notes/notes.hpp"
#include "store/db.hpp"
#include "store/sql.hpp"
#include "support/open_vault.hpp"

namespace quorvel::bench {

namespace fs = std::filesystem;

// The passphrase the cached vaults open with.
inline const std::string kScaleVaultPassphrase = "test passphrase";

inline fs::path cache_dir() {
  if (const char* dir = std::getenv("QUORVEL_BENCH_VAULTS")) return dir;
  return fs::path(QUORVEL_BENCH_CACHE);
}

inline std::vector<std::string> vocabulary(std::mt19937& random) {
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) {
    std::string word;
    const int length = 3 + static_cast<int>(random() % 7);
    for (int k = 0; k < length; ++k) word.push_back(static_cast<char>('a' + random() % 26));
    words.push_back(word);
  }
  return words;
}

inline std::string body_of(std::mt19937& random, const std::vector<std::string>& words) {
  std::string body;
  while (body.size() < 2048) {
    body += words[random() % words.size()];
    body += random() % 40 == 0 ? " [[Note " + std::to_string(random() % 1000) + "]] " : " ";
  }
  return body;
}

// A vault as years of use leave it: bodies of ordinary words with links, two tags of fifty per
// note, ten folders, a few pinned and a few trashed notes, and distinct change times.
inline void make_vault(const fs::path& file, std::size_t count) {
  fmt::print("making a vault of {} notes in {} (once)\n", count, file.string());
  std::fflush(stdout);
  fs::remove(file);
  auto state = quorvel::test::open_state(file);
  std::mt19937 random(3);
  const auto words = vocabulary(random);
  std::vector<std::string> folders;
  for (int i = 0; i < 10; ++i) {
    folders.push_back(*notes::create_folder(*state, "Folder " + std::to_string(i), std::nullopt));
  }
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) {
    std::string body = body_of(random, words);
    if (i % (count / 10) == 0) body += " quorvelrareword";
    std::vector<std::string> tags = {"t" + std::to_string(random() % 50), "t" + std::to_string(random() % 50)};
    std::optional<std::string> folder;
    if (i % 3 != 0) folder = folders[random() % folders.size()];
    auto id = notes::save_note(*state, {std::nullopt, "Note " + std::to_string(i), body, folder, tags});
    if (!id) std::abort();
    ids.push_back(*id);
  }
  for (std::size_t i = 0; i < count; i += 97) (void)notes::set_note_pinned(*state, ids[i], true);
  for (std::size_t i = 5; i < count; i += 211) (void)notes::delete_note(*state, ids[i]);
  state->with_session([&](vault::VaultSession* session) {
    if (!sql_of(session->db).execute("UPDATE notes SET updated_at = 1700000000000 + rowid * 1000, "
                             "deleted_at = CASE WHEN deleted_at IS NULL THEN NULL ELSE 1800000000000 + rowid END")) {
      std::abort();
    }
  });
}

inline fs::path cached_vault(std::size_t count) {
  const fs::path file = cache_dir() / fmt::format("vault-{}.sqlite", count);
  const fs::path done = cache_dir() / fmt::format("vault-{}.done", count);
  if (!fs::exists(done)) {
    fs::create_directories(cache_dir());
    make_vault(file, count);
    std::ofstream(done) << "made\n";
  }
  return file;
}

// The vault file and its companions copied to `to`.
inline fs::path copy_vault(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  const fs::path file = to / from.filename();
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const fs::path source = from.string() + suffix;
    if (fs::exists(source)) fs::copy_file(source, file.string() + suffix, fs::copy_options::overwrite_existing);
  }
  return file;
}

}  // namespace quorvel::bench
