#include "sync/web_pull_memo.hpp"

#include <sodium.h>

#include <algorithm>
#include <any>

#include "common/random.hpp"

namespace quorvel::sync {
namespace {

// A keyed hash under a random key that never leaves this process, so the service cannot make two
// texts meet: SipHash over blocks of 64 KiB (about twice as fast as BLAKE2b on long texts), the
// block values chained with BLAKE2b.
class Hasher {
 public:
  Hasher() {
    ensure_sodium();
    crypto_generichash_init(&chain_, nullptr, 0, std::tuple_size_v<WebDigest>);
    block_.reserve(kBlock);
  }
  void add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t take = std::min(kBlock - block_.size(), bytes.size());
      block_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (block_.size() == kBlock) flush();
    }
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
    flush();
    WebDigest digest{};
    crypto_generichash_final(&chain_, digest.data(), digest.size());
    return digest;
  }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;

  static const unsigned char* key() {
    static const auto k = [] {
      std::array<unsigned char, crypto_shorthash_siphashx24_KEYBYTES> bytes{};
      randombytes_buf(bytes.data(), bytes.size());
      return bytes;
    }();
    return k.data();
  }
  void flush() {
    unsigned char value[crypto_shorthash_siphashx24_BYTES];
    crypto_shorthash_siphashx24(value, reinterpret_cast<const unsigned char*>(block_.data()), block_.size(), key());
    crypto_generichash_update(&chain_, value, sizeof value);
    block_.clear();
  }

  crypto_generichash_state chain_{};
  std::string block_;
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
