/*
 * Checks how the Dispatcher schedules commands: Sync ones one after another in arrival order,
 * Async ones beside each other and beside a running Sync one, and an unknown name answered within
 * submit itself. Each test builds a small Registry, and the first two use handlers that block or
 * record and gather the answers through Replies. What the handlers capture is declared before the
 * Dispatcher, so it still exists while the Dispatcher is being destroyed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>

#include "fake_app.hpp"
#include "ipc/dispatcher.hpp"
#include "support/temp_dir.hpp"
#include "vault/app_state.hpp"

namespace quorvel::ipc {
namespace {

using namespace std::chrono_literals;

// Collects replies from worker threads and lets the test wait for a count, never for long.
class Replies {
 public:
  // The callback keeps a pointer to this object, which must therefore outlive the last reply. The
  // tag ties a reply to its submit, since replies may arrive in another order.
  Dispatcher::Done sink(std::string tag) {
    return [this, tag](Reply reply) {
      std::lock_guard lock(mutex_);
      got_.emplace_back(tag, std::move(reply));
      arrived_.notify_all();
    };
  }
  // Returns false after ten seconds, so a lost reply fails the test instead of hanging it. Replies
  // that came before the call count too.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 10s, [&] { return got_.size() >= count; });
  }
  // Returns a copy, as the lock ends with the call while workers may still be adding replies.
  std::vector<std::pair<std::string, Reply>> got() {
    std::lock_guard lock(mutex_);
    return got_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, Reply>> got_;
};

class DispatcherTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::FakeApp app{dir.path()};
  vault::AppState state;
};

TEST_F(DispatcherTest, SyncCommandsRunOneAtATimeInArrivalOrder) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::vector<std::string> order;
  // order has no lock, which works only as long as Sync handlers never overlap. The sleep gives an
  // overlapping handler time to raise running to 2, which most would then show.
  auto slow = [&](Context&, std::string tag) -> std::expected<std::string, std::string> {
    int now = ++running;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(2ms);
    order.push_back(tag);
    --running;
    return tag;
  };
  Registry registry{{command("slow", Run::Sync, slow, Text{"tag"})}, Context{state, app}};
  Replies replies;
  {
    Dispatcher dispatcher(registry);
    for (int i = 0; i < 20; ++i) {
      std::string tag = std::to_string(i);
      dispatcher.submit("slow", Payload::of({{"tag", tag}}), replies.sink(tag));
    }
    ASSERT_TRUE(replies.wait_for(20));
  }
  EXPECT_EQ(most.load(), 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], std::to_string(i));
  for (const auto& [tag, reply] : replies.got()) EXPECT_EQ(reply.json, "\"" + tag + "\"");
}

TEST_F(DispatcherTest, AsyncCommandsRunBesideEachOtherAndBesideALongSyncCommand) {
  // The latch reaches zero only when both meet handlers are running. Run one after the other, the
  // first would wait out its deadline and reply false.
  std::latch both_async(2);
  std::promise<void> release_sync;
  auto released = release_sync.get_future().share();
  Registry registry{
      {command("meet", Run::Async,
               [&](Context&) -> std::expected<bool, std::string> {
                 both_async.count_down();
                 // Both tasks must be inside their handlers at once for either to go on.
                 auto deadline = std::chrono::steady_clock::now() + 10s;
                 // A latch has no timed wait, and try_wait may return false even at zero, so it is
                 // polled until the deadline.
                 while (!both_async.try_wait()) {
                   if (std::chrono::steady_clock::now() > deadline) return false;
                   std::this_thread::sleep_for(1ms);
                 }
                 return true;
               }),
       command("long", Run::Sync,
               [&](Context&) -> std::expected<void, std::string> {
                 // The limit lets the handler end by itself if an ASSERT leaves the test before
                 // release_sync is set.
                 released.wait_for(10s);
                 return {};
               })},
      Context{state, app}};
  Replies replies;
  Dispatcher dispatcher(registry);
  // Submitted first, so that it occupies the Sync side while both meet tasks run; the first two
  // replies are then theirs.
  dispatcher.submit("long", {}, replies.sink("long"));
  dispatcher.submit("meet", {}, replies.sink("a"));
  dispatcher.submit("meet", {}, replies.sink("b"));
  ASSERT_TRUE(replies.wait_for(2));
  for (const auto& [tag, reply] : replies.got()) EXPECT_EQ(reply.json, "true") << tag;
  release_sync.set_value();
  ASSERT_TRUE(replies.wait_for(3));
}

TEST_F(DispatcherTest, UnknownNameIsAnsweredAtOnce) {
  Registry registry{{}, Context{state, app}};
  Dispatcher dispatcher(registry);
  std::optional<Reply> reply;
  // The callback fills a local without a lock and the test does not wait, which is right only
  // because submit answers before it returns.
  dispatcher.submit("nothing", {}, [&](Reply r) { reply = std::move(r); });
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->json, R"("Command nothing not found")");
}

}  // namespace
}  // namespace quorvel::ipc
