#pragma once

#include <expected>
#include <utility>

namespace quorvel {

// A std::expected the compiler will not let a caller drop: a failure is either handled or
// discarded on purpose with a cast to void. It is a std::expected in every other way, and the
// two convert into each other freely.
template <class T, class E>
class [[nodiscard]] Result : public std::expected<T, E> {
  using Expected = std::expected<T, E>;

 public:
  using Expected::Expected;
  Result() = default;
  Result(const Expected& other) : Expected(other) {}
  Result(Expected&& other) : Expected(std::move(other)) {}
};

}  // namespace quorvel
