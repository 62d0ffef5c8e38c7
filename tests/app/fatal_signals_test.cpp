/*
 * Checks what is recorded when a fatal signal ends the program: first the message text built into
 * a caller's buffer, then the log entry left by a process that dies. The death tests install the
 * log inside a forked child and end it by a signal, and the parent reads the file afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "app/fatal_signals.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace quorvel::app {
namespace {

using test::read_file;

// The call fills the buffer and returns the length used, so the string needs no terminating zero.
std::string message_of(int signal, const void* address, bool fault) {
  char out[128];
  return std::string(out, format_signal_message(signal, address, fault, out, sizeof out));
}

TEST(FatalSignalMessage, NamesTheSignalAndTheAddressOfAFault) {
  EXPECT_EQ(message_of(SIGSEGV, nullptr, true), "fatal signal SIGSEGV (11), address 0x0");
  EXPECT_EQ(message_of(SIGBUS, reinterpret_cast<const void*>(0xdeadbeef), true),
            "fatal signal SIGBUS (7), address 0xdeadbeef");
  EXPECT_EQ(message_of(SIGSEGV, nullptr, false), "fatal signal SIGSEGV (11)");
  EXPECT_EQ(message_of(SIGABRT, nullptr, false), "fatal signal SIGABRT (6)");
  char tiny[8];
  // The whole message needs more than 8 bytes, so the returned length must stop at the buffer's
  // size.
  EXPECT_EQ(format_signal_message(SIGFPE, nullptr, false, tiny, sizeof tiny), sizeof tiny);
}

[[gnu::noinline]] void touch_nothing() {
  // Both volatiles keep the compiler from reasoning about the null store and dropping it.
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Each case runs in a child process that the signal ends; the parent reads what it left.
class FatalSignalDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignalDeathTest, LeavesOneEntryThenEndsByTheSignal) {
  // The "fast" style forks without running the test again, so child and parent share one temporary
  // directory and log path.
  GTEST_FLAG_SET(death_test_style, "fast");
  const int signal = GetParam();
  test::TempDir dir;
  auto log = dir / "crash.log";
  EXPECT_EXIT(
      {
        install_fatal_signal_log(log);
        if (signal == SIGSEGV) touch_nothing();
        if (signal == SIGABRT) std::abort();
        ::raise(signal);
      },
      ::testing::KilledBySignal(signal), "");

  std::string text = read_file(log);
  std::string name = signal == SIGSEGV ? "SIGSEGV" : signal == SIGABRT ? "SIGABRT" : "SIG[A-Z]+";
  std::regex entry("\\[[1-9][0-9]*\\] PANIC: panicked at <unknown>:0:0:\nfatal signal " + name + " \\(" +
                   std::to_string(signal) + "\\)(, address 0x[0-9a-f]+)?\n");
  // A match of the whole text also rules out a second entry.
  EXPECT_TRUE(std::regex_match(text, entry)) << text;
  if (signal == SIGSEGV) {
    EXPECT_TRUE(text.ends_with(", address 0x0\n")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalDeathTest, ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL),
                         [](const ::testing::TestParamInfo<int>& param) { return std::string(sigabbrev_np(param.param)); });

TEST(FatalSignalLogDeathTest, AnUnwritableLogStillEndsTheProcessByTheSignal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test::TempDir dir;
  EXPECT_EXIT(
      {
        install_fatal_signal_log(dir / "missing" / "crash.log");
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
}  // namespace quorvel::app
