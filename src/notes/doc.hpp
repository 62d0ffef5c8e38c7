#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "errors/cmd_error.hpp"

// A note body as a CRDT text document: one root text "body", stored as Yjs version-2 updates.
// Every call builds a fresh document, works on it and drops it.
namespace quorvel::notes::doc {

struct DocError {
  enum class Kind { Decode, Apply };
  Kind kind;
  std::string detail;  // the CRDT library's message

  std::string message() const;
};

struct NewDoc {
  Bytes state;  // also the document's first update: the two are the same bytes
  std::string text;
};

struct ReplacedDoc {
  Bytes new_state;
  Bytes delta;  // relative to the state vector of the state that was replaced
  std::string text;
};

NewDoc new_doc_with_body(std::string_view body);
std::expected<ReplacedDoc, DocError> replace_body(ByteView state, std::string_view body);
std::expected<std::string, DocError> read_body(ByteView state);
std::expected<std::string, DocError> replay_updates(std::span<const Bytes> updates);

namespace detail {
// With a given client id instead of a random one, so tests can compare bytes with yjs.
NewDoc new_doc_with_body(std::string_view body, std::uint64_t client_id);
std::expected<ReplacedDoc, DocError> replace_body(ByteView state, std::string_view body, std::uint64_t client_id);
}  // namespace detail

}  // namespace quorvel::notes::doc

namespace quorvel {

template <>
struct CmdCodeOf<notes::doc::DocError> {
  static constexpr CmdCode value = CmdCode::Doc;
};

}  // namespace quorvel
