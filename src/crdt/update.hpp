#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.hpp"
#include "crdt/error.hpp"

namespace quorvel::crdt {

struct Id {
  std::uint64_t client = 0;
  std::uint64_t clock = 0;
  bool operator==(const Id&) const = default;
};

// Equality of two ids that may be absent; two absent ids are equal.
inline bool same_optional_id(bool has_a, Id a, bool has_b, Id b) { return has_a == has_b && (!has_a || a == b); }

// The content ref numbers of the format; Gc and Skip are structs without an item.
enum class ContentKind : std::uint8_t {
  Gc = 0,
  Deleted = 1,
  Json = 2,
  Binary = 3,
  String = 4,
  Embed = 5,
  Format = 6,
  Type = 7,
  Any = 8,
  Doc = 9,
  Skip = 10,
};

// Contents a text document does not interpret, kept exactly as read so they re-encode unchanged.
struct Opaque {
  std::vector<std::u16string> strings;  // JSON texts; the key of Format/XmlElement/XmlHook; a Doc guid
  std::vector<Bytes> values;            // Any elements; Embed, Format value, Doc options; Binary bytes
  std::uint64_t type_ref = 0;
};

enum class ParentKind : std::uint8_t { Copied, Root, Item };

// One struct as decoded, before it is resolved against a document.
struct StructRef {
  Id id;
  std::uint64_t length = 0;
  ContentKind kind = ContentKind::Gc;
  bool has_origin = false;
  bool has_right_origin = false;
  bool has_parent_sub = false;
  ParentKind parent_kind = ParentKind::Copied;
  Id origin;
  Id right_origin;
  Id parent_id;
  std::string parent_name;
  std::u16string text;             // String content
  std::string utf8;                // or String content as well-formed UTF-8 (see Item::utf8)
  std::unique_ptr<Opaque> opaque;  // every other content with a payload
};

// One client's structs of an update: structs[begin, end), consecutive clocks.
struct ClientGroup {
  std::uint64_t client = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct DeleteRange {
  std::uint64_t clock;
  std::uint64_t length;
};

struct Delete {
  std::uint64_t client;
  std::uint64_t clock;
  std::uint64_t length;
};

// Flat, so that decoding a state with thousands of clients costs no allocation per client.
struct Update {
  std::vector<StructRef> structs;
  std::vector<ClientGroup> clients;
  std::vector<Delete> deletes;  // grouped by client, ascending clocks within a client
};

// Strict: refuses anything yjs would not write, and caps every allocation by the input's size.
std::expected<Update, Error> decode_update(ByteView bytes);

}  // namespace quorvel::crdt
