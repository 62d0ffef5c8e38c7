/*
 * Turns the records that commands return into JSON, in two ways: to_json builds an ordered
 * nlohmann value, while write_json sends the fields straight to a JsonWriter with no value in
 * between. Where a type has both, keys and order agree, so a change to one form must be made in
 * the other. The overloads sit in the namespace of their record type because nlohmann finds
 * to_json by argument-dependent lookup.
 */
#include "notes/records.hpp"

namespace quorvel::notes {
namespace {

// Gives null for an absent value, so the key stays in the object and a reader need not tell a
// missing field from an empty one.
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// nlohmann reads a braced list of pairs that each start with a string as an object, and
// ordered_json keeps the pairs in the order written here.
void to_json(nlohmann::ordered_json& out, const NoteFull& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"body", note.body},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"rev", note.rev}};
}

// Leaves out the body and revision: a summary is made from a list row, without opening the
// document.
void to_json(nlohmann::ordered_json& out, const NoteSummary& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"updated_at", note.updated_at},
         {"pinned", note.pinned}};
}

// The summary's fields in the same order, with the deletion time added last.
void to_json(nlohmann::ordered_json& out, const TrashedNote& note) {
  out = {{"id", note.id},
         {"title", note.title},
         {"folder_id", optional_text(note.folder_id)},
         {"tags", note.tags},
         {"updated_at", note.updated_at},
         {"pinned", note.pinned},
         {"deleted_at", note.deleted_at}};
}

// Describes a revision without its text.
void to_json(nlohmann::ordered_json& out, const HistoryEntry& entry) {
  out = {{"id", entry.id},
         {"rev", entry.rev},
         {"created_at", entry.created_at},
         {"device_id", entry.device_id}};
}

// begin_object and end_object must enclose the fields. The optional folder is handed over as it
// is, so write_field decides how an absent one is written.
void write_json(ipc::JsonWriter& out, const NoteFull& note) {
  out.begin_object();
  ipc::write_field(out, "id", note.id);
  ipc::write_field(out, "title", note.title);
  ipc::write_field(out, "body", note.body);
  ipc::write_field(out, "folder_id", note.folder_id);
  ipc::write_field(out, "tags", note.tags);
  ipc::write_field(out, "rev", note.rev);
  out.end_object();
}

// Writes one element of the array that write_note_list streams, so it must emit exactly one
// complete object.
void write_json(ipc::JsonWriter& out, const NoteSummary& note) {
  out.begin_object();
  ipc::write_field(out, "id", note.id);
  ipc::write_field(out, "title", note.title);
  ipc::write_field(out, "folder_id", note.folder_id);
  ipc::write_field(out, "tags", note.tags);
  ipc::write_field(out, "updated_at", note.updated_at);
  ipc::write_field(out, "pinned", note.pinned);
  out.end_object();
}

void write_json(ipc::JsonWriter& out, const TrashedNote& note) {
  out.begin_object();
  ipc::write_field(out, "id", note.id);
  ipc::write_field(out, "title", note.title);
  ipc::write_field(out, "folder_id", note.folder_id);
  ipc::write_field(out, "tags", note.tags);
  ipc::write_field(out, "updated_at", note.updated_at);
  ipc::write_field(out, "pinned", note.pinned);
  ipc::write_field(out, "deleted_at", note.deleted_at);
  out.end_object();
}

}  // namespace quorvel::notes

namespace quorvel::notes {


// A tag "work" with count 3 becomes {"tag":"work","count":3}.
void to_json(nlohmann::ordered_json& out, const TagOut& tag) {
  out = {{"tag", tag.tag}, {"count", tag.count}};
}

void write_json(ipc::JsonWriter& out, const TagOut& tag) {
  out.begin_object();
  ipc::write_field(out, "tag", tag.tag);
  ipc::write_field(out, "count", tag.count);
  out.end_object();
}




// The content is taken as the text already held in data_b64; no encoding happens here.
void to_json(nlohmann::ordered_json& out, const AttachmentData& attachment) {
  out = {{"id", attachment.id},
         {"filename", attachment.filename},
         {"mime", attachment.mime},
         {"size", attachment.size},
         {"data_b64", attachment.data_b64}};
}

}  // namespace quorvel::notes

namespace quorvel::store {

// A folder without a parent gets a null parent_id; the bare nullptr converts to the JSON type of
// the other branch.
void to_json(nlohmann::ordered_json& out, const FolderRow& folder) {
  out = {{"id", folder.id},
         {"name", folder.name},
         {"parent_id", folder.parent_id ? nlohmann::ordered_json(*folder.parent_id) : nullptr},
         {"updated_at", folder.updated_at},
         {"sort_order", folder.sort_order}};
}

void to_json(nlohmann::ordered_json& out, const SearchHit& hit) {
  out = {{"note_id", hit.note_id}, {"title", hit.title}, {"snippet", hit.snippet}};
}

// Like a search hit but without a snippet.
void to_json(nlohmann::ordered_json& out, const BacklinkRow& hit) {
  out = {{"note_id", hit.note_id}, {"title", hit.title}};
}

void write_json(ipc::JsonWriter& out, const SearchHit& hit) {
  out.begin_object();
  ipc::write_field(out, "note_id", hit.note_id);
  ipc::write_field(out, "title", hit.title);
  ipc::write_field(out, "snippet", hit.snippet);
  out.end_object();
}

void write_json(ipc::JsonWriter& out, const BacklinkRow& hit) {
  out.begin_object();
  ipc::write_field(out, "note_id", hit.note_id);
  ipc::write_field(out, "title", hit.title);
  out.end_object();
}

// The listing form of an attachment: it has the creation time in place of the content, so a list
// stays small whatever the files weigh.
void to_json(nlohmann::ordered_json& out, const AttachmentListRow& attachment) {
  out = {{"id", attachment.id},
         {"filename", attachment.filename},
         {"mime", attachment.mime},
         {"size", attachment.size},
         {"created_at", attachment.created_at}};
}

}  // namespace quorvel::store
