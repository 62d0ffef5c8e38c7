/*
 * Turns the web vault's JSON into typed records and writes the JSON that a push sends. Reading
 * parses the whole text into a tree first, then field tables pair each key with a small function
 * that moves or reads its value into one record member. Failures travel up as message strings, and
 * the first one ends the read. Writing builds no tree: the functions append straight to one
 * growing string, so the order of the appends is the order of the keys.
 */
#include "sync/web/records.hpp"

#include <array>

#include "common/json_tree.hpp"
#include "sync/record_reader.hpp"
#include "sync/json_write.hpp"

namespace quorvel::sync {
namespace {

using json::Value;
using Kind = Value::Kind;
using record::Failure;
using record::read_i64;
using record::read_optional_i64;
using record::read_optional_text;
using record::take_optional_text;
using record::take_text;

// The records below are read out of trees parsed for them alone, so their texts are moved.
template <class Record>
using Field = record::Field<Record, Value>;

// Null leaves `out` untouched, so in a fresh record the tags stay absent, while `[]` sets an empty
// list; write_push_note_plaintext keeps the same distinction. The tags gather in a local vector,
// so a bad element in the middle never leaves a half-filled list in `out`.
Failure take_optional_tags(Value& v, std::optional<std::vector<std::string>>& out) {
  if (v.kind == Kind::Null) return {};
  if (v.kind != Kind::Array) return json::type_error(v, "a sequence");
  std::vector<std::string> tags;
  tags.reserve(v.items.size());
  for (Value& item : v.items) {
    std::string tag;
    if (auto f = take_text(item, tag)) return f;
    tags.push_back(std::move(tag));
  }
  out = std::move(tags);
  return {};
}

// The web service's records in positional form carry every value.
template <class Record, std::size_t N>
std::expected<Record, std::string> read_record(Value& v, std::string_view name,
                                               const std::array<Field<Record>, N>& fields) {
  return record::read_record<record::Positional::EveryValue>(v, name, fields);
}

// Each row is a JSON key, a flag and the reader for its value. The flag is false just for the two
// keys whose members are optional. Keep the array size equal to the number of rows: with fewer
// rows than the size, the tail would hold value-initialised entries.
constexpr std::array<Field<EncryptedNote>, 7> kNoteFields = {{
    {"id", true, [](Value& v, EncryptedNote& r) { return take_text(v, r.id); }},
    {"ciphertext", true, [](Value& v, EncryptedNote& r) { return take_text(v, r.ciphertext); }},
    {"nonce", true, [](Value& v, EncryptedNote& r) { return take_text(v, r.nonce); }},
    {"folderId", false, [](Value& v, EncryptedNote& r) { return take_optional_text(v, r.folder_id); }},
    {"createdAt", true, [](Value& v, EncryptedNote& r) { return read_i64(v, r.created_at); }},
    {"updatedAt", true, [](Value& v, EncryptedNote& r) { return read_i64(v, r.updated_at); }},
    {"deletedAt", false, [](Value& v, EncryptedNote& r) { return read_optional_i64(v, r.deleted_at); }},
}};

// A folder has no name key here, because its name is the sealed text itself, which
// decrypt_folder_name opens. Apart from the link key, parentId in place of folderId, the rows
// match those of the notes.
constexpr std::array<Field<EncryptedFolder>, 7> kFolderFields = {{
    {"id", true, [](Value& v, EncryptedFolder& r) { return take_text(v, r.id); }},
    {"ciphertext", true, [](Value& v, EncryptedFolder& r) { return take_text(v, r.ciphertext); }},
    {"nonce", true, [](Value& v, EncryptedFolder& r) { return take_text(v, r.nonce); }},
    {"parentId", false, [](Value& v, EncryptedFolder& r) { return take_optional_text(v, r.parent_id); }},
    {"createdAt", true, [](Value& v, EncryptedFolder& r) { return read_i64(v, r.created_at); }},
    {"updatedAt", true, [](Value& v, EncryptedFolder& r) { return read_i64(v, r.updated_at); }},
    {"deletedAt", false, [](Value& v, EncryptedFolder& r) { return read_optional_i64(v, r.deleted_at); }},
}};

// Here the flag is false on every row, title and content included. The push writer also emits
// purchasedFrom, sortOrder and sharedAs; they have no row, so nothing of them reaches a
// NotePlaintext.
constexpr std::array<Field<NotePlaintext>, 6> kPlaintextFields = {{
    {"title", false, [](Value& v, NotePlaintext& r) { return take_text(v, r.title); }},
    {"content", false, [](Value& v, NotePlaintext& r) { return take_text(v, r.content); }},
    {"tags", false, [](Value& v, NotePlaintext& r) { return take_optional_tags(v, r.tags); }},
    {"project", false, [](Value& v, NotePlaintext& r) { return take_optional_text(v, r.project); }},
    {"proofTx", false, [](Value& v, NotePlaintext& r) { return take_optional_text(v, r.proof_tx); }},
    {"proofHash", false, [](Value& v, NotePlaintext& r) { return take_optional_text(v, r.proof_hash); }},
}};

// Appends to `out` without clearing it, and stops at the first element that fails, leaving the
// earlier ones in place. Callers therefore have to drop the target on failure, as read_vault_blob
// does by returning the error instead of its blob.
template <class Record, std::size_t N>
Failure read_list(Value& v, std::string_view name, const std::array<Field<Record>, N>& fields,
                  std::vector<Record>& out) {
  if (v.kind != Kind::Array) return json::type_error(v, "a sequence");
  out.reserve(v.items.size());
  for (Value& item : v.items) {
    auto record = read_record(item, name, fields);
    if (!record) return record.error();
    out.push_back(std::move(*record));
  }
  return {};
}

}  // namespace

// The root has to be an object, but neither list has to be there: `{}` gives an empty blob. Other
// keys, such as the "profile" that write_push_blob adds, are passed over. A null list is refused,
// since read_list takes arrays alone.
std::expected<VaultBlob, std::string> read_vault_blob(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree) return std::unexpected(tree.error());
  Value& v = *tree;
  if (v.kind != Kind::Object) return std::unexpected(json::type_error(v, "struct VaultBlob"));
  VaultBlob blob;
  bool notes_seen = false;
  bool folders_seen = false;
  // Keys and values sit in parallel vectors, so the value of `keys[m]` is `items[m]`.
  for (std::size_t m = 0; m < v.keys.size(); ++m) {
    const std::string& key = v.keys[m];
    Value& member = v.items[m];
    if (key == "notes") {
      // Without this check a second "notes" array would be added to the first, as read_list
      // appends.
      if (notes_seen) return std::unexpected(json::at(member, "duplicate field `notes`"));
      notes_seen = true;
      if (auto f = read_list(member, "struct EncryptedNote", kNoteFields, blob.notes)) return std::unexpected(*f);
    } else if (key == "folders") {
      if (folders_seen) return std::unexpected(json::at(member, "duplicate field `folders`"));
      folders_seen = true;
      if (auto f = read_list(member, "struct EncryptedFolder", kFolderFields, blob.folders)) {
        return std::unexpected(*f);
      }
    }
  }
  return blob;
}

// The root goes to read_record without a check for an object, because a record may also come in
// positional form.
std::expected<NotePlaintext, std::string> read_note_plaintext(std::string_view text) {
  auto tree = json::parse(text);
  if (!tree) return std::unexpected(tree.error());
  return read_record(*tree, "struct NotePlaintext", kPlaintextFields);
}

// Two layers of result: an error means the reply did not parse or had the wrong shape, while an
// empty optional means a well-formed reply without a vault, for instance `{}`. The vault text
// comes back as it stands, with nothing inside it parsed yet.
std::expected<std::optional<std::string>, std::string> read_pull_response(std::string text) {
  auto tree = json::parse_taking(std::move(text));
  if (!tree) return std::unexpected(tree.error());
  Value& v = *tree;
  if (v.kind != Kind::Object) return std::unexpected(json::type_error(v, "struct PullResponse"));
  std::optional<std::string> vault;
  std::optional<std::string> message;
  bool vault_seen = false;
  bool message_seen = false;
  for (std::size_t m = 0; m < v.keys.size(); ++m) {
    const std::string& key = v.keys[m];
    Value& member = v.items[m];
    if (key == "vault") {
      if (vault_seen) return std::unexpected(json::at(member, "duplicate field `vault`"));
      vault_seen = true;
      if (member.kind == Kind::String) {
        vault = std::move(member.text);  // the whole vault: moved, not copied
      } else if (auto f = read_optional_text(member, vault)) {
        return std::unexpected(*f);
      }
    } else if (key == "message") {
      if (message_seen) return std::unexpected(json::at(member, "duplicate field `message`"));
      message_seen = true;
      // The message is read for its type alone and then dropped; a value that does not read as
      // optional text fails the whole reply, even when the vault was already taken.
      if (auto f = read_optional_text(member, message)) return std::unexpected(*f);
    }
  }
  return vault;
}

std::string write_push_note_plaintext(const PushNotePlaintext& note) {
  std::string out = "{\"title\":";
  append_json_string(out, note.title);
  out += ",\"content\":";
  append_json_string(out, note.content);
  out += ",\"purchasedFrom\":null,\"proofTx\":";
  append_json_optional(out, note.proof_tx);
  out += ",\"proofHash\":";
  append_json_optional(out, note.proof_hash);
  out += ",\"sortOrder\":null,\"sharedAs\":null,\"tags\":";
  // Absent tags become `null`, an empty list becomes `[]`, and the tags a and b become
  // `["a","b"]`.
  if (note.tags) {
    out += '[';
    for (std::size_t i = 0; i < note.tags->size(); ++i) {
      if (i > 0) out += ',';
      append_json_string(out, (*note.tags)[i]);
    }
    out += ']';
  } else {
    out += "null";
  }
  out += ",\"project\":";
  append_json_optional(out, note.project);
  out += '}';
  return out;
}

namespace {

// Shared by both row kinds, which differ only in the name of the link. `link_key` is copied in
// unescaped, so it has to be text that needs no JSON escaping, like the two literals passed below;
// the other texts go through the escaping helpers.
void append_row(std::string& out, std::string_view link_key, const std::string& id, const std::string& ciphertext,
                const std::string& nonce, const std::optional<std::string>& link, std::int64_t created_at,
                std::int64_t updated_at) {
  out += "{\"id\":";
  append_json_string(out, id);
  out += ",\"ciphertext\":";
  append_json_string(out, ciphertext);
  out += ",\"nonce\":";
  append_json_string(out, nonce);
  out += ",\"";
  out += link_key;
  out += "\":";
  append_json_optional(out, link);
  out += ",\"createdAt\":";
  // Times go out as bare JSON numbers, the form that read_i64 takes back.
  out += std::to_string(created_at);
  out += ",\"updatedAt\":";
  out += std::to_string(updated_at);
  out += '}';
}

}  // namespace

void append_push_note_row(std::string& out, const PushNoteRow& row) {
  append_row(out, "folderId", row.id, row.ciphertext, row.nonce, row.folder_id, row.created_at, row.updated_at);
}

// A folder without a parent is written with `"parentId":null`; the key is not left out.
void append_push_folder_row(std::string& out, const PushFolderRow& row) {
  append_row(out, "parentId", row.id, row.ciphertext, row.nonce, row.parent_id, row.created_at, row.updated_at);
}

// Rows keep the order of the vectors, with a comma before each one but the first. Two empty
// vectors still give both arrays, as `[]`, so the keys are there whatever is pushed.
std::string write_push_blob(const std::vector<PushNoteRow>& notes, const std::vector<PushFolderRow>& folders) {
  std::string out = "{\"notes\":[";
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out += ',';
    append_push_note_row(out, notes[i]);
  }
  out += "],\"folders\":[";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) out += ',';
    append_push_folder_row(out, folders[i]);
  }
  out += "],\"profile\":null}";
  return out;
}

}  // namespace quorvel::sync
