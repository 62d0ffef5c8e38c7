#include <gtest/gtest.h>

#include <functional>

#include "notes/folders.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

const std::string kBase = "one\ntwo\nthree\nfour\nfive\n";

// A timer at rest may answer from what its earlier runs kept, so two copies of one desktop vault
// run every pull and push side by side, each with its own copy of the web service: `kept` stays
// open all along, `fresh` is locked and opened again before each run, so that each of its runs
// goes the whole way. Whatever changed between two runs, on either side, both must reply the
// same and hold the same notes.
class WebSyncAtRest : public WebSyncFixture {
 protected:
  void SetUp() override {
    WebSyncFixture::SetUp();
    auto folder = notes::create_folder(*a_, "Shared folder", std::nullopt);
    ASSERT_TRUE(folder);
    ids_ = {save(*a_, std::nullopt, "First", kBase, *folder), save(*a_, std::nullopt, "Second", "second\n")};
    fresh_standin_.start();
    push_from_the_web();
    kept_path_ = dir_ / "kept.sqlite";
    fresh_path_ = dir_ / "fresh.sqlite";
    kept_ = open_twin(kept_path_, "vault-kept");
    fresh_ = open_twin(fresh_path_, "vault-fresh");
  }

  void TearDown() override {
    fresh_standin_.stop();
    WebSyncFixture::TearDown();
  }

  // The web side's notes, up to both copies of the service.
  void push_from_the_web() {
    auto first = push(*a_);
    ASSERT_TRUE(first) << first.error().message();
    auto second = sync::web_push_vault(*a_, client(), fresh_standin_.base_url());
    ASSERT_TRUE(second) << second.error().message();
  }

  std::unique_ptr<vault::AppState> open_twin(const std::filesystem::path& path, const std::string& vault_id) {
    auto state = std::make_unique<vault::AppState>();
    state->install(open_session(path, "test passphrase", vault_id));
    EXPECT_TRUE(vault::identity_set_from_phrase(*state, kPhrase));
    return state;
  }

  // Every field of a reply but the address of the service it came from.
  template <class Summary>
  static std::string reply(Summary summary) {
    summary.base_url.clear();
    return nlohmann::ordered_json(summary).dump();
  }

  void reopen_fresh() {
    fresh_->close();
    fresh_->install(open_session(fresh_path_, "test passphrase", fresh_id_));
  }

  // A timer cycle, a pull and then a push, on both copies; replies and notes must agree.
  void cycle() {
    reopen_fresh();
    auto kept_pull = pull(*kept_);
    auto fresh_pull = sync::web_pull_vault(*fresh_, client(), fresh_standin_.base_url());
    ASSERT_TRUE(kept_pull) << kept_pull.error().message();
    ASSERT_TRUE(fresh_pull) << fresh_pull.error().message();
    EXPECT_EQ(reply(*kept_pull), reply(*fresh_pull));
    reopen_fresh();
    auto kept_push = push(*kept_);
    auto fresh_push = sync::web_push_vault(*fresh_, client(), fresh_standin_.base_url());
    ASSERT_TRUE(kept_push) << kept_push.error().message();
    ASSERT_TRUE(fresh_push) << fresh_push.error().message();
    EXPECT_EQ(reply(*kept_push), reply(*fresh_push));
    for (const auto& id : ids_) {
      const auto kept = load(*kept_, id);
      const auto fresh = load(*fresh_, id);
      EXPECT_EQ(kept.title, fresh.title);
      EXPECT_EQ(kept.body, fresh.body);
      EXPECT_EQ(kept.folder_id, fresh.folder_id);
      EXPECT_EQ(kept.tags, fresh.tags);
      EXPECT_EQ(kept.rev, fresh.rev);
    }
  }

  // Both copies, the same way.
  void on_both(const std::function<void(vault::AppState&, const std::filesystem::path&, const std::string&)>& change) {
    change(*kept_, kept_path_, kept_id_);
    change(*fresh_, fresh_path_, fresh_id_);
  }

  WebStandin fresh_standin_;
  std::vector<std::string> ids_;
  std::filesystem::path kept_path_;
  std::filesystem::path fresh_path_;
  std::string kept_id_ = "vault-kept";
  std::string fresh_id_ = "vault-fresh";
  std::unique_ptr<vault::AppState> kept_;
  std::unique_ptr<vault::AppState> fresh_;
};

TEST_F(WebSyncAtRest, RepliesAsAFullRunWhateverChangedBetweenTwoCycles) {
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"nothing", [] {}},
      {"an edit on the web",
       [this] {
         save(*a_, ids_[0], "First", "ONE\ntwo\nthree\nfour\nfive\n");
         push_from_the_web();
       }},
      {"a title changed on the web",
       [this] {
         save(*a_, ids_[1], "Second, renamed", "second\n");
         push_from_the_web();
       }},
      {"a new folder on the web holding a note",
       [this] {
         auto folder = notes::create_folder(*a_, "New on the web", std::nullopt);
         ASSERT_TRUE(folder);
         ASSERT_TRUE(notes::move_note_to_folder(*a_, ids_[1], *folder));
         push_from_the_web();
       }},
      {"a local edit",
       [this] {
         on_both([this](vault::AppState& s, const std::filesystem::path&, const std::string&) { save(s, ids_[0], "First", "one\ntwo\nthree\nfour\nFIVE\n"); });
       }},
      {"edits on both sides",
       [this] {
         save(*a_, ids_[0], "First", "one\nTWO\nthree\nfour\nFIVE\n");
         push_from_the_web();
         on_both([this](vault::AppState& s, const std::filesystem::path&, const std::string&) { save(s, ids_[0], "First", "one\nTWO\nthree\nFOUR\nFIVE\n"); });
       }},
      {"a local write through another connection",
       [this] {
         on_both([this](vault::AppState&, const std::filesystem::path& path, const std::string& id) {
           vault::AppState other;
           other.install(open_session(path, "test passphrase", id));
           save(other, ids_[1], "Second", "second, from another window\n");
         });
       }},
      {"a local folder renamed",
       [this] {
         on_both([this](vault::AppState& s, const std::filesystem::path&, const std::string&) {
           auto folders = notes::list_folders(s);
           ASSERT_TRUE(folders && !folders->empty());
           ASSERT_TRUE(notes::rename_folder(s, folders->front().id, "Renamed here"));
         });
       }},
      {"a write while locked",
       [this] {
         kept_->close();
         on_both([this](vault::AppState&, const std::filesystem::path& path, const std::string& id) {
           vault::AppState other;
           other.install(open_session(path, "test passphrase", id));
           save(other, ids_[1], "Second", "second, written while locked\n");
         });
         kept_->install(open_session(kept_path_, "test passphrase", kept_id_));
       }},
      {"another vault opened",
       [this] {
         kept_path_ = dir_ / "kept-other.sqlite";
         fresh_path_ = dir_ / "fresh-other.sqlite";
         kept_id_ = "vault-kept-other";
         fresh_id_ = "vault-fresh-other";
         kept_->install(open_session(kept_path_, "test passphrase", kept_id_));
         fresh_->install(open_session(fresh_path_, "test passphrase", fresh_id_));
         ASSERT_TRUE(vault::identity_set_from_phrase(*kept_, kPhrase));
         ASSERT_TRUE(vault::identity_set_from_phrase(*fresh_, kPhrase));
       }},
  };
  // Twice first, so that the kept copy has runs at rest behind it.
  cycle();
  cycle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.make();
    // The run right after the change, and one more at rest.
    cycle();
    cycle();
  }
}

// What a run at rest skips reading must still be read when it differs.
TEST_F(WebSyncAtRest, AVaultTextThatNoLongerReadsStillFailsThePush) {
  cycle();
  cycle();
  standin_.set_fault(WebStandin::Fault::VaultNotJson);
  auto pushed = push(*kept_);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().code, CmdCode::WebSync);
  auto pulled = pull(*kept_);
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().code, CmdCode::WebSync);
}

}  // namespace
}  // namespace quorvel::test
