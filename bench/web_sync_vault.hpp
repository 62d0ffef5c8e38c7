#pragma once

// What the web-sync benchmarks share: the identity every vault takes, note bodies of about
// 2 KiB, and a stop at the first failure.
#include <fmt/format.h>

#include <cstdlib>
#include <random>
#include <string>

#include "errors/cmd_error.hpp"

namespace quorvel::bench {

inline constexpr const char* kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

inline std::string body_of(std::mt19937& random, int index) {
  static const char* kWords[] = {"vault", "note", "garden", "river", "quiet", "maple", "ledger", "orbit"};
  std::string text = fmt::format("note {}\n", index);
  while (text.size() < 2048) {
    text += kWords[random() % 8];
    text += (random() % 12 == 0) ? '\n' : ' ';
  }
  return text;
}

template <class T>
T must(CmdResult<T> result, const char* what) {
  if (!result) {
    fmt::print(stderr, "{} failed: {}\n", what, result.error().message());
    std::exit(1);
  }
  return std::move(*result);
}

}  // namespace quorvel::bench
