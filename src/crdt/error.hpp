#pragma once

#include <string>

namespace quorvel::crdt {

// Decode: the bytes are not a well-formed update. Apply: a well-formed update cannot be applied.
struct Error {
  enum class Kind { Decode, Apply };
  Kind kind;
  std::string detail;

  std::string message() const { return (kind == Kind::Decode ? "decode: " : "apply: ") + detail; }
};

inline Error decode_error(std::string detail) { return {Error::Kind::Decode, std::move(detail)}; }
inline Error apply_error(std::string detail) { return {Error::Kind::Apply, std::move(detail)}; }

}  // namespace quorvel::crdt
