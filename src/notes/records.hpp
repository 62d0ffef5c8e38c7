#pragma once

#include <nlohmann/json.hpp>

#include "ipc/json_writer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/attachments.hpp"
#include "store/folders.hpp"
#include "store/fts.hpp"

namespace quorvel::notes {

// Records replied to the page; field names and order are part of the command contract.

struct NoteFull {
  std::string id;
  std::string title;
  std::string body;
  std::optional<std::string> folder_id;
  std::vector<std::string> tags;
  std::int64_t rev = 0;
};

struct NoteSummary {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::vector<std::string> tags;
  std::int64_t updated_at = 0;
  bool pinned = false;
};

struct TrashedNote {
  std::string id;
  std::string title;
  std::optional<std::string> folder_id;
  std::vector<std::string> tags;
  std::int64_t updated_at = 0;
  bool pinned = false;
  std::int64_t deleted_at = 0;
};

struct HistoryEntry {
  std::string id;
  std::int64_t rev = 0;
  std::int64_t created_at = 0;
  std::string device_id;
};

void to_json(nlohmann::ordered_json& out, const NoteFull& note);
void to_json(nlohmann::ordered_json& out, const NoteSummary& note);
void to_json(nlohmann::ordered_json& out, const TrashedNote& note);
void to_json(nlohmann::ordered_json& out, const HistoryEntry& entry);

// The same records written straight into a reply (the lists can be long).
void write_json(ipc::JsonWriter& out, const NoteFull& note);
void write_json(ipc::JsonWriter& out, const NoteSummary& note);
void write_json(ipc::JsonWriter& out, const TrashedNote& note);

}  // namespace quorvel::notes

namespace quorvel::notes {

// The database rows are already the records the page reads.
using FolderOut = store::FolderRow;
using SearchHit = store::SearchHit;
using BacklinkHit = store::BacklinkRow;
using AttachmentSummary = store::AttachmentListRow;

struct TagOut {
  std::string tag;
  std::int64_t count = 0;
};

struct AttachmentData {
  std::string id;
  std::string filename;
  std::string mime;
  std::int64_t size = 0;
  std::string data_b64;
};

void to_json(nlohmann::ordered_json& out, const TagOut& tag);
void to_json(nlohmann::ordered_json& out, const AttachmentData& attachment);
void write_json(ipc::JsonWriter& out, const TagOut& tag);

}  // namespace quorvel::notes

// Found by argument-dependent lookup, so they live beside the row types.
namespace quorvel::store {
void to_json(nlohmann::ordered_json& out, const FolderRow& folder);
void to_json(nlohmann::ordered_json& out, const SearchHit& hit);
void to_json(nlohmann::ordered_json& out, const BacklinkRow& hit);
void to_json(nlohmann::ordered_json& out, const AttachmentListRow& attachment);
void write_json(ipc::JsonWriter& out, const SearchHit& hit);
void write_json(ipc::JsonWriter& out, const BacklinkRow& hit);
}  // namespace quorvel::store
