#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::notes {
namespace {

// Saves notes forever; only SIGKILL ends it.
[[noreturn]] void save_until_killed(const std::filesystem::path& file, unsigned seed) {
  vault::AppState state;
  state.replace(test::open_session(file));
  std::mt19937 random(seed);
  std::vector<std::string> ids;
  for (int i = 0;; ++i) {
    std::optional<std::string> id;
    if (!ids.empty() && random() % 4 != 0) id = ids[random() % ids.size()];
    std::string body(200 + random() % 3000, 'a' + static_cast<char>(random() % 26));
    body += std::to_string(i);
    auto saved = save_note(state, {id, "note", body, std::nullopt, std::nullopt});
    if (saved && !id) ids.push_back(*saved);
    if (i % 7 == 0 && id) (void)delete_note(state, *id);
    if (i % 11 == 0 && id) (void)restore_note(state, *id);
  }
}

TEST(KillSafety, EveryNoteAndHistorySurvivesASigkillMidSave) {
  test::TempDir dir;
  const auto file = dir / "vault.sqlite";
  { test::open_session(file); }
  std::mt19937 random(20261216);
  for (unsigned round = 0; round < 5; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_until_killed(file, round);
    // The child spends its first ~0.4 s deriving keys; kill it somewhere in the save loop.
    usleep(static_cast<useconds_t>(600'000 + random() % 500'000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own";

    vault::AppState state;
    state.replace(test::open_session(file));
    auto live = list_notes(state, std::nullopt);
    auto trashed = list_trashed_notes(state);
    ASSERT_TRUE(live && trashed);
    std::vector<std::string> ids;
    for (const auto& n : *live) ids.push_back(n.id);
    for (const auto& n : *trashed) ids.push_back(n.id);
    ASSERT_FALSE(ids.empty()) << "round " << round << " saved nothing before the kill";
    for (const auto& id : ids) {
      auto note = load_note(state, id);
      ASSERT_TRUE(note) << id << ": " << note.error().text();
      auto history = list_note_history(state, id);
      ASSERT_TRUE(history && !history->empty()) << id;
      for (const auto& entry : *history) {
        auto text = load_note_at_rev(state, id, entry.rev);
        ASSERT_TRUE(text) << id << " rev " << entry.rev << ": " << text.error().text();
      }
      EXPECT_EQ(*load_note_at_rev(state, id, note->rev), note->body) << id;
    }
  }
}

}  // namespace
}  // namespace quorvel::notes
