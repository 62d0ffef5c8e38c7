#include <gtest/gtest.h>

#include "auto_sync_fixture.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Two vaults of one identity and the stand-in web service; the timer's second lasts 20 ms, so
// its shortest interval, 15 s, passes in 300 ms.
class AutoSyncTimer : public WebSyncFixture {
 protected:
  void SetUp() override {
    WebSyncFixture::SetUp();
    handles_ = std::make_unique<sync::AutoSyncHandles>(sync::AutoSyncSettings{standin_.base_url(), 20ms});
  }
  void TearDown() override {
    handles_.reset();
    WebSyncFixture::TearDown();
  }

  // Starts the timer on `state` with the stand-in holding the first pull, and waits (at most 30 s)
  // until a run waits there for the service's reply.
  bool start_and_wait_at_the_pull(vault::AppState& state) {
    std::mutex mutex;
    std::condition_variable held_cv;
    bool held = false;
    standin_.hold_next_pull([&] {
      std::lock_guard lock(mutex);
      held = true;
      held_cv.notify_all();
    });
    sync::start_cloud(app_, state, *handles_, 15);
    std::unique_lock lock(mutex);
    return held_cv.wait_for(lock, 30s, [&] { return held; });
  }

  EventLog app_;
  std::unique_ptr<sync::AutoSyncHandles> handles_;
};

TEST_F(AutoSyncTimer, PullsAnotherVaultsChangeWithinOneIntervalReportsAndStops) {
  const std::string id = save(*a_, std::nullopt, "From a", "written on the first desktop");
  ASSERT_TRUE(push(*a_));

  sync::start_cloud(app_, *b_, *handles_, 0);
  auto status = sync::auto_sync_status(*handles_);
  EXPECT_TRUE(status.cloud_running);
  EXPECT_EQ(status.cloud_interval_sec, 15u);
  EXPECT_FALSE(status.last_cloud_sync_at);

  const auto events = app_.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "auto-sync:cloud");
  EXPECT_EQ(events[0].second.dump(),
            R"({"pull":{"auto_merged":0,"conflicts":0,"imported":1},"push":{"auto_merged":0,"conflicts":0,"pushed":0,"unreadable_rows":0}})");
  EXPECT_EQ(load(*b_, id).body, "written on the first desktop");
  const auto last = sync::auto_sync_status(*handles_).last_cloud_sync_at;
  ASSERT_TRUE(last);

  sync::stop_cloud(*handles_);
  status = sync::auto_sync_status(*handles_);
  EXPECT_FALSE(status.cloud_running);
  EXPECT_EQ(status.cloud_interval_sec, 15u);
  const std::size_t seen = app_.count();
  EXPECT_TRUE(app_.stays_at(seen, 900ms)) << "a run after the stop";
  EXPECT_EQ(sync::auto_sync_status(*handles_).last_cloud_sync_at, last);
  // Stopping a stopped timer changes nothing.
  sync::stop_cloud(*handles_);
  EXPECT_EQ(sync::auto_sync_status(*handles_).cloud_interval_sec, 15u);
}

TEST_F(AutoSyncTimer, IntervalsBelowTheFloorRecordTheFloor) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {{0, 15}, {1, 15}, {15, 15}, {16, 16},
                                                           {UINT64_MAX, UINT64_MAX}};
  for (const auto& [given, recorded] : cases) {
    sync::start_cloud(app_, *b_, *handles_, given);
    EXPECT_EQ(sync::auto_sync_status(*handles_).cloud_interval_sec, recorded) << given;
  }
  sync::stop_cloud(*handles_);
}

TEST_F(AutoSyncTimer, WithNoVaultOpenEachRunReportsLockedAndIsNoSync) {
  vault::AppState empty;
  sync::start_cloud(app_, empty, *handles_, 15);
  const auto events = app_.wait_for(2);
  sync::stop_cloud(*handles_);
  ASSERT_GE(events.size(), 2u);
  for (const auto& [name, payload] : events) {
    EXPECT_EQ(name, "auto-sync:cloud");
    EXPECT_EQ(payload.dump(), R"({"ok":false,"reason":"locked"})");
  }
  EXPECT_FALSE(sync::auto_sync_status(*handles_).last_cloud_sync_at);
}

TEST_F(AutoSyncTimer, FailuresOfBothHalvesAreReportedAndTheLoopGoesOn) {
  auto bare = make_vault("bare", /*with_identity=*/false);
  sync::start_cloud(app_, *bare, *handles_, 15);
  const auto events = app_.wait_for(2);
  sync::stop_cloud(*handles_);
  ASSERT_GE(events.size(), 2u);
  const std::string no_identity = "No identity set — paste your 12-word phrase in Identity settings first.";
  EXPECT_EQ(events[1].second, (json{{"pull", {{"error", no_identity}}}, {"push", {{"error", no_identity}}}}));
  // The status never dates a failed run as the last sync.
  EXPECT_FALSE(sync::auto_sync_status(*handles_).last_cloud_sync_at);
}

TEST_F(AutoSyncTimer, StopDuringTheFetchEndsTheRunWithoutWritingOrReporting) {
  save(*a_, std::nullopt, "From a", "never to arrive");
  ASSERT_TRUE(push(*a_));
  ASSERT_TRUE(start_and_wait_at_the_pull(*b_));
  // The run waits on the service's reply; the stop cuts it there.
  sync::stop_cloud(*handles_);
  standin_.release();
  EXPECT_EQ(app_.count(), 0u);
  EXPECT_FALSE(sync::auto_sync_status(*handles_).last_cloud_sync_at);
  EXPECT_EQ(count(*b_, "SELECT count(*) FROM notes"), 0);
}

TEST_F(AutoSyncTimer, ARunNeverWritesIntoAVaultOpenedWhileItWaited) {
  // Runs 1.5 s apart, so that the next run, which may rightly write into the new vault, comes
  // only after the checks.
  handles_ = std::make_unique<sync::AutoSyncHandles>(sync::AutoSyncSettings{standin_.base_url(), 100ms});
  save(*a_, std::nullopt, "From a", "for vault b only");
  ASSERT_TRUE(push(*a_));
  ASSERT_TRUE(start_and_wait_at_the_pull(*b_));
  // While the pull waits for the service, the user opens another vault of the same identity.
  b_->install(open_session(dir_ / "c.sqlite", "test passphrase", "vault-c"));
  ASSERT_TRUE(vault::identity_set_from_phrase(*b_, kPhrase));
  const std::size_t pushes_before = standin_.pushes();
  standin_.release();
  const auto events = app_.wait_for(1);
  sync::stop_cloud(*handles_);
  ASSERT_GE(events.size(), 1u);
  EXPECT_EQ(events[0].second, (json{{"pull", {{"error", "web sync: vault changed during sync"}}},
                                    {"push", {{"error", "web sync: vault changed during sync"}}}}));
  EXPECT_EQ(count(*b_, "SELECT count(*) FROM notes"), 0);
  EXPECT_EQ(standin_.pushes(), pushes_before);
}

}  // namespace
}  // namespace quorvel::test
