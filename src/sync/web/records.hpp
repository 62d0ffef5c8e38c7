#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sync {

// Records of the web vault. Ids, times and folder links travel in the clear; everything else is
// sealed (ciphertext and nonce).

struct EncryptedNote {
  std::string id;
  std::string ciphertext;
  std::string nonce;
  std::optional<std::string> folder_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> deleted_at;
};

struct EncryptedFolder {
  std::string id;
  std::string ciphertext;
  std::string nonce;
  std::optional<std::string> parent_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> deleted_at;
};

struct NotePlaintext {
  std::string title;
  std::string content;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> project;
  std::optional<std::string> proof_tx;
  std::optional<std::string> proof_hash;
};

struct VaultBlob {
  std::vector<EncryptedNote> notes;
  std::vector<EncryptedFolder> folders;
};

struct PushNotePlaintext {
  std::string title;
  std::string content;
  std::optional<std::string> proof_tx;
  std::optional<std::string> proof_hash;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> project;
};

struct PushNoteRow {
  std::string id;
  std::string ciphertext;
  std::string nonce;
  std::optional<std::string> folder_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

struct PushFolderRow {
  std::string id;
  std::string ciphertext;
  std::string nonce;
  std::optional<std::string> parent_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
};

// Readers: the message is the JSON reader's, with the line and column where reading stopped.
std::expected<VaultBlob, std::string> read_vault_blob(std::string_view text);
std::expected<NotePlaintext, std::string> read_note_plaintext(std::string_view text);
// The "vault" text of a pull reply; none when the service holds no vault. The reply's buffer
// becomes the vault text.
std::expected<std::optional<std::string>, std::string> read_pull_response(std::string text);

// Writers: compact JSON, keys in record order, none as null.
std::string write_push_note_plaintext(const PushNotePlaintext& note);
void append_push_note_row(std::string& out, const PushNoteRow& row);
void append_push_folder_row(std::string& out, const PushFolderRow& row);
// {"notes":[…],"folders":[…],"profile":null}
std::string write_push_blob(const std::vector<PushNoteRow>& notes, const std::vector<PushFolderRow>& folders);

}  // namespace quorvel::sync
