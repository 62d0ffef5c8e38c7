/*
 * Turns note bodies into CRDT states and back. A new body goes into an empty document; a
 * replacement loads the stored state, removes the old text, inserts the new one and encodes both
 * the full state and the difference. Reading and replaying apply updates and refuse a result that
 * still waits for other changes. Edits sit between begin and commit, and encoding or reading comes
 * after the commit.
 */
#include "notes/doc.hpp"

#include <optional>

#include "common/random.hpp"
#include "crdt/document.hpp"
#include "crdt/update.hpp"
#include "crdt/utf.hpp"
#include "crdt/utf8_length.hpp"

namespace quorvel::notes::doc {
namespace {

// Stored states keep their text under this name, so another value would miss the text of existing
// notes.
constexpr std::string_view kRoot = "body";

DocError from_crdt(const crdt::Error& error) {
  return {error.kind == crdt::Error::Kind::Decode ? DocError::Kind::Decode : DocError::Kind::Apply, error.detail};
}

// Opens no transaction itself: the caller has called begin, which lets replay_updates put many
// updates into one.
std::expected<void, DocError> apply_update(crdt::Document& document, ByteView bytes) {
  auto update = crdt::decode_update(bytes);
  if (!update) return std::unexpected(from_crdt(update.error()));
  if (auto applied = document.apply(std::move(*update)); !applied) return std::unexpected(from_crdt(applied.error()));
  return {};
}

// A state whose structs or deletions wait for changes that never came would read as a shorter
// text; that is a failure, never a result.
std::expected<void, DocError> require_complete(const crdt::Document& document) {
  if (document.has_pending()) return std::unexpected(DocError{DocError::Kind::Apply, "missing dependencies"});
  return {};
}

std::expected<void, DocError> load(crdt::Document& document, ByteView state) {
  document.begin();
  auto applied = apply_update(document, state);
  // Commits before looking at the result, so the transaction is closed on failure too.
  document.commit();
  if (!applied) return applied;
  return require_complete(document);
}

// Yjs identifies a change by client id and clock, so an id already in the document could make new
// changes pass for known ones. Hence the draw is repeated until the id is new.
std::uint64_t fresh_client_id(const crdt::Document& document) {
  std::uint64_t id = random_u32();
  while (document.knows_client(id)) id = random_u32();
  return id;
}

std::string body_text(const crdt::Document& document) { return document.text_utf8(kRoot); }

// Well-formed text goes in as the UTF-8 it is, never converted to units and back, and reads back
// as itself; ill-formed parts of other text are replaced. Returns whether the text was well-formed.
bool insert_body(crdt::Document& document, std::string_view body) {
  // Lengths in the document count UTF-16 units, not bytes: "é" is two bytes but one unit, an emoji
  // such as U+1F600 four bytes but two units.
  if (auto units = crdt::utf16_length_strict(body)) {
    document.insert_utf8(kRoot, 0, std::string(body), *units);
    return true;
  }
  document.insert(kRoot, 0, crdt::utf8_to_utf16(body));
  return false;
}

std::expected<ReplacedDoc, DocError> replace_loaded(crdt::Document& document, std::string_view body) {
  // Taken before the edit: a later state vector would already cover the removal and insertion, and
  // the delta would lack them.
  const crdt::StateVector before = document.state_vector();
  document.begin();
  const std::uint64_t length = document.length(kRoot);
  if (length > 0) document.remove(kRoot, 0, length);
  const bool well_formed = insert_body(document, body);
  document.commit();
  // Ill-formed input is read back from the document, so that the returned text shows the
  // replacements that were stored.
  return ReplacedDoc{document.encode_state_as_update(), document.encode_state_as_update(before),
                     well_formed ? std::string(body) : body_text(document)};
}

}  // namespace

std::string DocError::message() const { return (kind == Kind::Decode ? "decode: " : "apply: ") + detail; }

NewDoc detail::new_doc_with_body(std::string_view body, std::uint64_t client_id) {
  crdt::Document document(client_id);
  document.begin();
  const bool well_formed = insert_body(document, body);
  document.commit();
  return {document.encode_state_as_update(), well_formed ? std::string(body) : body_text(document)};
}

std::expected<ReplacedDoc, DocError> detail::replace_body(ByteView state, std::string_view body,
                                                           std::uint64_t client_id) {
  crdt::Document document(client_id);
  if (auto loaded = load(document, state); !loaded) return std::unexpected(loaded.error());
  return replace_loaded(document, body);
}

NewDoc new_doc_with_body(std::string_view body) { return detail::new_doc_with_body(body, random_u32()); }

std::expected<ReplacedDoc, DocError> replace_body(ByteView state, std::string_view body) {
  crdt::Document document;
  if (auto loaded = load(document, state); !loaded) return std::unexpected(loaded.error());
  // Comes after the load, which makes the existing client ids known, and before the edit, which is
  // recorded under the new id.
  document.set_client_id(fresh_client_id(document));
  return replace_loaded(document, body);
}

std::expected<std::string, DocError> read_body(ByteView state) {
  crdt::Document document;
  if (auto loaded = load(document, state); !loaded) return std::unexpected(loaded.error());
  return body_text(document);
}

std::expected<std::string, DocError> replay_updates(std::span<const Bytes> updates) {
  crdt::Document document;
  document.begin();
  for (const Bytes& update : updates) {
    if (auto applied = apply_update(document, update); !applied) return std::unexpected(applied.error());
  }
  document.commit();
  // Checked once, after the last update, since an early update may wait for one further down the
  // list.
  if (auto complete = require_complete(document); !complete) return std::unexpected(complete.error());
  return body_text(document);
}

}  // namespace quorvel::notes::doc
