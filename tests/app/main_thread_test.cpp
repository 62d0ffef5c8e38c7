#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/main_thread.hpp"

namespace quorvel::app {
namespace {

// A command finishing on its own thread after the main loop has ended (at quit) must not run its
// reply on that thread: nothing iterates the main context then, and GTK must never be touched there.
TEST(MainThread, WorkQueuedFromAnotherThreadRunsOnlyWhenTheMainLoopIterates) {
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> ran = false;
  std::thread::id ran_on;
  std::thread worker([&] {
    run_on_main_thread([&] {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  worker.join();
  EXPECT_FALSE(ran) << "the work ran in place, on the sending thread";

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ran && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, false);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran_on, main_id);
}

}  // namespace
}  // namespace quorvel::app
