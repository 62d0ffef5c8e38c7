// Two connections to one vault file writing one note at once, each through an application state
// of its own, as two windows on one vault would. What a save builds on must be read in the
// transaction that writes it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::notes {
namespace {

constexpr int kSavesEach = 150;
constexpr int kRoundsEach = 60;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Line by line, for bodies of the same number of lines: a line changed on one side only takes
// that change, a line changed on both sides keeps ours.
CmdResult<MergedBody> merge_lines(Env&, std::string_view base, std::string_view ours, std::string_view theirs) {
  const auto b = lines_of(std::string(base)), o = lines_of(std::string(ours)), t = lines_of(std::string(theirs));
  if (b.size() != o.size() || b.size() != t.size()) return std::unexpected(CmdError::message("shapes differ"));
  std::vector<std::string> merged;
  for (std::size_t i = 0; i < b.size(); ++i) merged.push_back(o[i] != b[i] ? o[i] : t[i]);
  return MergedBody{text_of(merged), false};
}

class TwoConnections : public ::testing::Test {
 protected:
  TwoConnections() {
    for (auto& state : states_) state = test::open_state(dir_ / "vault.sqlite");
  }

  // Runs `work(writer)` for both writers at once.
  template <class Work>
  void on_both(Work work) {
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 2; ++writer) threads.emplace_back([&, writer] { work(writer); });
    for (auto& thread : threads) thread.join();
  }

  // Every logged change has a revision of its own, and the changes replay to the stored body.
  void expect_one_linear_history(const std::string& id, std::size_t saves) {
    auto history = list_note_history(*states_[0], id);
    ASSERT_TRUE(history) << history.error().message();
    std::set<std::int64_t> revisions;
    for (const auto& entry : *history) revisions.insert(entry.rev);
    EXPECT_EQ(revisions.size(), history->size());
    EXPECT_EQ(history->size(), saves);
    auto stored = load_note(*states_[0], id);
    ASSERT_TRUE(stored) << stored.error().message();
    auto replayed = load_note_at_rev(*states_[0], id, stored->rev);
    ASSERT_TRUE(replayed) << replayed.error().message();
    EXPECT_EQ(*replayed, stored->body);
  }

  test::TempDir dir_;
  std::unique_ptr<vault::AppState> states_[2];
};

TEST_F(TwoConnections, SavesOfOneNoteKeepOneLinearHistory) {
  auto id = save_note(*states_[0], {std::nullopt, "Shared", "start\n", std::nullopt, std::nullopt});
  ASSERT_TRUE(id) << id.error().message();
  std::atomic<int> acknowledged = 0;
  on_both([&](int writer) {
    for (int i = 0; i < kSavesEach; ++i) {
      const std::string body = "writer " + std::to_string(writer) + " save " + std::to_string(i) + "\n";
      auto saved = save_note(*states_[writer], {*id, "Shared", body, std::nullopt, std::nullopt});
      if (saved) ++acknowledged;
      else ADD_FAILURE() << saved.error().message();
    }
  });
  EXPECT_EQ(acknowledged, 2 * kSavesEach);
  expect_one_linear_history(*id, 1 + static_cast<std::size_t>(acknowledged));
}

// Each writer changes a line of its own, saving the revision it loaded as the base: the other's
// line, once saved, is never taken back.
TEST_F(TwoConnections, EditsOfDifferentLinesSavedFromOneBaseAreAllKept) {
  auto id = save_note(*states_[0], {std::nullopt, "Shared", "a\n1\n2\n3\nb\n", std::nullopt, std::nullopt});
  ASSERT_TRUE(id) << id.error().message();
  std::atomic<int> lost = 0;
  on_both([&](int writer) {
    const std::size_t own_line = writer == 0 ? 0 : 4;
    std::string last_saved = writer == 0 ? "a" : "b";
    for (int round = 0; round < kRoundsEach; ++round) {
      auto loaded = load_note(*states_[writer], *id);
      if (!loaded) {
        ++lost;
        return;
      }
      auto lines = lines_of(loaded->body);
      if (lines.size() != 5 || lines[own_line] != last_saved) ++lost;
      if (lines.size() != 5) return;
      lines[own_line] = (writer == 0 ? "a" : "b") + std::to_string(round);
      auto saved = save_note(*states_[writer], {*id, "Shared", text_of(lines), std::nullopt, std::nullopt},
                             {loaded->rev, merge_lines});
      if (saved) last_saved = lines[own_line];
      else ADD_FAILURE() << saved.error().message();
    }
  });
  EXPECT_EQ(lost, 0);
  auto stored = load_note(*states_[0], *id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->body, "a" + std::to_string(kRoundsEach - 1) + "\n1\n2\n3\nb" + std::to_string(kRoundsEach - 1) + "\n");
}

}  // namespace
}  // namespace quorvel::notes
