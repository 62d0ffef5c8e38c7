#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace quorvel::test {

template <class E>
std::string describe(const E& error) {
  if constexpr (requires { error.text(); }) {
    return error.text();
  } else {
    return error.message();
  }
}

// The value of a result that must have succeeded, by value so it outlives the expression.
template <class T, class E>
T ok(std::expected<T, E> result) {
  if (!result) {
    ADD_FAILURE() << describe(result.error());
    return T{};
  }
  return std::move(*result);
}

}  // namespace quorvel::test
