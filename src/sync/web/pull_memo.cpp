#include "sync/web/pull_memo.hpp"

#include <sodium.h>

#include <any>

#include "common/random.hpp"

namespace quorvel::sync {
namespace {

// Poly1305 under a random key that never leaves this process, used as a universal hash: the
// service cannot make two texts meet, short of a chance below 2^-80 for replies up to the largest
// one accepted. Its digests are only compared here and never shown, so one key may serve every
// text (only a tag that others see must not share its key). It reads about half again as fast as
// SipHash and twice as fast as BLAKE2b, and reads long texts straight from where they lie.
class Hasher {
 public:
  Hasher() {
    ensure_sodium();
    crypto_onetimeauth_init(&state_, key());
  }
  void add(std::string_view bytes) {
    crypto_onetimeauth_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // Each field with its length first, so that no two records run into each other.
  void field(std::string_view bytes) {
    number(static_cast<std::int64_t>(bytes.size()));
    add(bytes);
  }
  void number(std::int64_t value) { add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value)); }
  void optional_field(const std::optional<std::string>& text) {
    number(text ? 1 : 0);
    if (text) field(*text);
  }
  WebDigest finish() {
    WebDigest digest{};
    crypto_onetimeauth_final(&state_, digest.data());
    return digest;
  }

 private:
  static_assert(std::tuple_size_v<WebDigest> == crypto_onetimeauth_BYTES);

  static const unsigned char* key() {
    static const auto k = [] {
      std::array<unsigned char, crypto_onetimeauth_KEYBYTES> bytes{};
      randombytes_buf(bytes.data(), bytes.size());
      return bytes;
    }();
    return k.data();
  }

  crypto_onetimeauth_state state_{};
};

}  // namespace

WebDigest digest_pull_reply(std::string_view reply) {
  Hasher hasher;
  hasher.add(reply);
  return hasher.finish();
}

WebDigest digest_note_records(const std::vector<EncryptedNote>& notes) {
  Hasher hasher;
  hasher.number(static_cast<std::int64_t>(notes.size()));
  for (const auto& note : notes) {
    hasher.field(note.id);
    hasher.field(note.ciphertext);
    hasher.field(note.nonce);
    hasher.optional_field(note.folder_id);
    hasher.number(note.created_at);
    hasher.number(note.updated_at);
    hasher.number(note.deleted_at ? 1 : 0);
    hasher.number(note.deleted_at.value_or(0));
  }
  return hasher.finish();
}

WebSyncMemo& web_sync_memo(vault::VaultSession& session) {
  if (auto* memo = std::any_cast<WebSyncMemo>(&session.web_sync_memo)) return *memo;
  return session.web_sync_memo.emplace<WebSyncMemo>();
}

namespace {

// What was kept, only while the vault's change mark is still the one kept with it.
template <class AtRest>
std::optional<AtRest> while_unchanged(vault::VaultSession& session, const std::optional<AtRest>& kept) {
  if (!kept) return std::nullopt;
  auto mark = session.db.change_mark();
  if (!mark || *mark != kept->mark) return std::nullopt;
  return kept;
}

}  // namespace

std::optional<PulledNotesAtRest> notes_at_rest(vault::VaultSession& session) {
  return while_unchanged(session, web_sync_memo(session).notes);
}

std::optional<PushListingAtRest> push_listing_at_rest(vault::VaultSession& session) {
  return while_unchanged(session, web_sync_memo(session).push_listing);
}

}  // namespace quorvel::sync
