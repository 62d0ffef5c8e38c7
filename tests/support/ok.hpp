#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

namespace quorvel::test {

// The value of a result that must have succeeded, by value so it outlives the expression. Taken
// by reference: sliced by value out of a Result, g++ 12 warns of members it thinks uninitialised.
template <class R>
auto ok(R&& result) -> typename std::remove_cvref_t<R>::value_type {
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return {};
  }
  return *std::forward<R>(result);
}

}  // namespace quorvel::test
