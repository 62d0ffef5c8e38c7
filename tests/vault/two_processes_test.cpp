// Two driver processes on one data folder, as two windows of two desktop sessions would be: one
// of them holds a vault at a time, and the list of vaults takes both processes' changes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <set>

#include "vault/driver_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRefused = "vaults: vault is open in another Quorvel window";
const json kOk = {{"ok", nullptr}};

class TwoProcesses : public ::testing::Test {
 protected:
  std::string create_vault(Driver& driver, const std::string& name) {
    json created = driver.call("vaults_create_local", {{"name", name}});
    EXPECT_TRUE(created.contains("ok")) << created;
    return created.contains("ok") ? created["ok"]["id"].get<std::string>() : std::string();
  }

  // Each process that could open the vault, the first one first.
  std::vector<Driver*> open_both(const std::string& vault_id) {
    std::vector<Driver*> writers;
    for (Driver* driver : {&first_, &*second_}) {
      json opened = driver->open(vault_id);
      if (opened == kOk) writers.push_back(driver);
      else EXPECT_EQ(opened["error"], kRefused) << opened;
    }
    return writers;
  }

  // The new note's id, or empty when it could not be saved.
  std::string first_note(Driver& writer, const std::string& title, const std::string& body) {
    json created = writer.call("save_note", {{"title", title}, {"body", body}});
    EXPECT_TRUE(created.contains("ok")) << created;
    return created.contains("ok") ? created["ok"].get<std::string>() : std::string();
  }

  TempDir data_;
  Driver first_{data_.path()};
  std::optional<Driver> second_{std::in_place, data_.path()};
};

TEST_F(TwoProcesses, AVaultIsOpenInOneProcessAtATime) {
  const std::string id = create_vault(first_, "Held");
  ASSERT_EQ(first_.open(id), kOk);

  EXPECT_EQ(second_->open(id), json({{"error", kRefused}, {"rejected", false}}));
  // Nor is it deleted from under the process that has it open.
  EXPECT_EQ(second_->call("vaults_delete", {{"id", id}}), json({{"error", kRefused}, {"rejected", false}}));
  ASSERT_TRUE(first_.call("save_note", {{"title", "Still here"}, {"body", "kept\n"}}).contains("ok"));
  EXPECT_EQ(first_.call("vaults_list")["ok"].size(), 1u);

  // The process that holds it may open it again.
  EXPECT_EQ(first_.open(id), kOk);

  // Locked, it is free for the other process.
  ASSERT_EQ(first_.call("lock_vault"), kOk);
  EXPECT_EQ(second_->open(id), kOk);
  EXPECT_EQ(first_.open(id)["error"], kRefused);

  // A process that ends, even killed, leaves the vault free; another vault was never held.
  const std::string other = create_vault(first_, "Other");
  EXPECT_EQ(first_.open(other), kOk);
  second_->kill();
  EXPECT_EQ(first_.open(id), kOk);
  EXPECT_EQ(first_.call("list_notes")["ok"].size(), 1u);
}

// Both processes save one note over and over: the note's history keeps one revision per logged
// change, and its changes replay to the stored body.
TEST_F(TwoProcesses, SavesOfOneNoteKeepOneLinearHistory) {
  constexpr int kSaves = 150;
  const auto writers = open_both(create_vault(first_, "Shared"));
  ASSERT_FALSE(writers.empty());
  const std::string id = first_note(*writers[0], "Shared", "start\n");
  ASSERT_FALSE(id.empty());

  for (std::size_t w = 0; w < writers.size(); ++w) {
    for (int i = 0; i < kSaves; ++i) {
      writers[w]->send("save_note", {{"id", id}, {"title", "Shared"},
                                     {"body", "process " + std::to_string(w) + " save " + std::to_string(i) + "\n"}});
    }
  }
  std::size_t acknowledged = 0;
  for (Driver* writer : writers) {
    for (int i = 0; i < kSaves; ++i) {
      json saved = writer->reply();
      if (saved.contains("ok")) ++acknowledged;
      else ADD_FAILURE() << saved;
    }
  }

  json history = first_.call("list_note_history", {{"noteId", id}});
  ASSERT_TRUE(history.contains("ok")) << history;
  std::set<std::int64_t> revisions;
  for (const auto& entry : history["ok"]) revisions.insert(entry["rev"].get<std::int64_t>());
  EXPECT_EQ(revisions.size(), history["ok"].size());
  EXPECT_EQ(history["ok"].size(), 1 + acknowledged);
  json stored = first_.call("load_note", {{"id", id}});
  ASSERT_TRUE(stored.contains("ok")) << stored;
  EXPECT_EQ(first_.call("load_note_at_rev", {{"noteId", id}, {"rev", stored["ok"]["rev"]}}),
            json({{"ok", stored["ok"]["body"]}}));
}

// Each process changes a line of its own from the revision it loaded, both at once: no
// acknowledged edit is taken back by the other's save.
TEST_F(TwoProcesses, EditsOfDifferentLinesSavedAtOnceAreAllKept) {
  constexpr int kRounds = 60;
  const auto writers = open_both(create_vault(first_, "Shared"));
  ASSERT_FALSE(writers.empty());
  const std::string id = first_note(*writers[0], "Lines", "a\n1\n2\n3\nb\n");
  ASSERT_FALSE(id.empty());

  std::vector<std::string> last_saved = {"a", "b"};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<json> loaded;
    for (Driver* writer : writers) loaded.push_back(writer->call("load_note", {{"id", id}}));
    for (std::size_t w = 0; w < writers.size(); ++w) {
      ASSERT_TRUE(loaded[w].contains("ok")) << loaded[w];
      std::string body = loaded[w]["ok"]["body"];
      const std::string own = std::string(w == 0 ? "a" : "b") + std::to_string(round);
      const std::size_t at = w == 0 ? 0 : body.rfind('\n', body.size() - 2) + 1;
      body.replace(at, body.find('\n', at) - at, own);
      writers[w]->send("save_note", {{"id", id}, {"title", "Lines"}, {"body", body}, {"baseRev", loaded[w]["ok"]["rev"]}});
    }
    for (std::size_t w = 0; w < writers.size(); ++w) {
      json saved = writers[w]->reply();
      ASSERT_TRUE(saved.contains("ok")) << saved;
      last_saved[w] = std::string(w == 0 ? "a" : "b") + std::to_string(round);
    }
    const std::string expected = last_saved[0] + "\n1\n2\n3\n" + last_saved[1] + "\n";
    ASSERT_EQ(first_.call("load_note", {{"id", id}})["ok"]["body"], expected) << "round " << round;
  }
}

// Both processes add vaults at once: every vault acknowledged is listed, and no call fails.
TEST_F(TwoProcesses, VaultsCreatedAtOnceAreAllListed) {
  constexpr int kEach = 50;
  for (int i = 0; i < kEach; ++i) {
    first_.send("vaults_create_local", {{"name", "first " + std::to_string(i)}});
    second_->send("vaults_create_local", {{"name", "second " + std::to_string(i)}});
  }
  std::set<std::string> acknowledged;
  for (Driver* driver : {&first_, &*second_}) {
    for (int i = 0; i < kEach; ++i) {
      json created = driver->reply();
      if (created.contains("ok")) acknowledged.insert(created["ok"]["id"].get<std::string>());
      else ADD_FAILURE() << created;
    }
  }
  EXPECT_EQ(acknowledged.size(), 2u * kEach);
  std::set<std::string> listed;
  json list = first_.call("vaults_list");
  ASSERT_TRUE(list.contains("ok")) << list.dump().substr(0, 300);
  for (const auto& entry : list["ok"]) listed.insert(entry["id"].get<std::string>());
  EXPECT_EQ(listed, acknowledged);
}

}  // namespace
}  // namespace quorvel::test
