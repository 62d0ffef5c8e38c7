/*
 * Kills a process while it is saving notes, then opens the vault it left behind and checks that
 * the notes and their history still read. The rounds share one vault file, so a later round also
 * reads what earlier kills left. In a round the parent forks a saver, waits for its byte on a
 * pipe, sleeps a random time, kills and reaps the child, and then reads the vault.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::notes {
namespace {

// Saves notes forever; only SIGKILL ends it. One byte on `ready` tells that saving has begun.
[[noreturn]] void save_until_killed(const std::filesystem::path& file, unsigned seed, int ready) {
  auto state = test::open_state(file);
  std::mt19937 random(seed);
  std::vector<std::string> ids;
  for (int i = 0;; ++i) {
    std::optional<std::string> id;
    // Without an id the save makes a new note. Once there are notes, about three saves in four
    // revise one of them.
    if (!ids.empty() && random() % 4 != 0) id = ids[random() % ids.size()];
    std::string body(200 + random() % 3000, 'a' + static_cast<char>(random() % 26));
    // The counter makes each body differ from the one before, so a revision really changes the
    // text.
    body += std::to_string(i);
    auto saved = save_note(*state, {id, "note", body, std::nullopt, std::nullopt});
    if (saved && !id) ids.push_back(*saved);
    if (i == 0 && (!saved || ::write(ready, "s", 1) != 1)) _exit(1);
    // When i is a multiple of 77 the note is trashed and restored in one pass; otherwise it may
    // stay in the trash and be saved there.
    if (i % 7 == 0 && id) (void)delete_note(*state, *id);
    if (i % 11 == 0 && id) (void)restore_note(*state, *id);
  }
}

// Every note the killed saver left loads, and every revision of its history replays.
void expect_every_note_readable(const std::filesystem::path& file, unsigned round) {
  auto state = test::open_state(file);
  auto live = list_notes(*state, std::nullopt);
  auto trashed = list_trashed_notes(*state);
  ASSERT_TRUE(live && trashed);
  std::vector<std::string> ids;
  for (const auto& n : *live) ids.push_back(n.id);
  for (const auto& n : *trashed) ids.push_back(n.id);
  ASSERT_FALSE(ids.empty()) << "round " << round << " saved nothing before the kill";
  for (const auto& id : ids) {
    auto note = load_note(*state, id);
    ASSERT_TRUE(note) << id << ": " << note.error().message();
    auto history = list_note_history(*state, id);
    ASSERT_TRUE(history && !history->empty()) << id;
    for (const auto& entry : *history) {
      auto text = load_note_at_rev(*state, id, entry.rev);
      ASSERT_TRUE(text) << id << " rev " << entry.rev << ": " << text.error().message();
    }
    // The stored body and the replay up to the current revision must give the same text.
    EXPECT_EQ(*load_note_at_rev(*state, id, note->rev), note->body) << id;
  }
}

TEST(KillSafety, EveryNoteAndHistorySurvivesASigkillMidSave) {
  test::TempDir dir;
  const auto file = dir / "vault.sqlite";
  { test::open_session(file); }
  std::mt19937 random(20261216);
  for (unsigned round = 0; round < 5; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_until_killed(file, round, ready[1]);
    ::close(ready[1]);
    pollfd started{ready[0], POLLIN, 0};
    // A child that exits early closes the pipe, which also wakes poll; WIFSIGNALED below then
    // tells the two cases apart.
    ASSERT_EQ(poll(&started, 1, 60'000), 1) << "the saver never started";
    ::close(ready[0]);
    usleep(static_cast<useconds_t>(random() % 400'000));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Reaping first makes sure that the saver is gone before the vault is opened again.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own";

    expect_every_note_readable(file, round);
  }
}

}  // namespace
}  // namespace quorvel::notes
