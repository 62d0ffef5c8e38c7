#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace quorvel::test {

// The value of a result that must have succeeded, by value so it outlives the expression.
template <class T, class E>
T ok(std::expected<T, E> result) {
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return T{};
  }
  return std::move(*result);
}

}  // namespace quorvel::test
