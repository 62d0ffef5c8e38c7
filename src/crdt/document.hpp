#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/bytes.hpp"
#include "crdt/error.hpp"
#include "crdt/update.hpp"

namespace quorvel::crdt {

// (client, next clock) pairs in ascending client order.
using StateVector = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Bytes encode_state_vector(const StateVector& vector);
// The clock of a client in a state vector; 0 when it is absent.
std::uint64_t clock_in(const StateVector& vector, std::uint64_t client);

// A struct in the document: an item of a root's list, or a GC placeholder that is in no list.
struct Item {
  Id id;
  std::uint64_t length = 0;
  Id origin;
  Id right_origin;
  Item* left = nullptr;
  Item* right = nullptr;
  std::uint32_t root = 0;
  ContentKind kind = ContentKind::Gc;
  bool has_origin = false;
  bool has_right_origin = false;
  bool deleted = false;
  // Scan marks of the insertion algorithm, compared against per-scan stamps.
  std::uint64_t before_mark = 0;
  std::uint64_t conflict_mark = 0;
  std::u16string text;
  // String content still held as the well-formed UTF-8 it was inserted or read as, `length` units
  // long, in place of `text`: a note written whole, saved or read back is never converted to units
  // and back. It is converted the first time its units are needed (a split, a merge with
  // converted text).
  std::string utf8;
  std::unique_ptr<Opaque> opaque;

  bool is_gc() const { return kind == ContentKind::Gc; }
  bool countable() const { return kind != ContentKind::Deleted && kind != ContentKind::Format; }
  Id last_id() const { return {id.client, id.clock + length - 1}; }
};

// A Yjs-compatible document of named root texts. Changes happen inside a transaction
// (begin() ... commit()); commit collects deleted content and merges structs as yjs does,
// so that encodings are byte-for-byte yjs's.
class Document {
 public:
  explicit Document(std::uint64_t client_id = 0) : client_id_(client_id) {}
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::uint64_t client_id() const { return client_id_; }
  void set_client_id(std::uint64_t id) { client_id_ = id; }

  void begin();
  void commit();

  // Integrates what it can; structs or deletes whose dependencies are missing wait as pending.
  std::expected<void, Error> apply(Update update);
  bool has_pending() const { return !pending_structs_.empty() || !pending_deletes_.empty(); }

  std::uint64_t length(std::string_view root) const;
  std::u16string text(std::string_view root) const;
  std::string text_utf8(std::string_view root) const;
  void insert(std::string_view root, std::uint64_t index, std::u16string text);
  // `text` must be well-formed UTF-8 of `units` UTF-16 units (utf16_length_strict tells both).
  void insert_utf8(std::string_view root, std::uint64_t index, std::string text, std::uint64_t units);
  void remove(std::string_view root, std::uint64_t index, std::uint64_t count);

  std::uint64_t state(std::uint64_t client) const;
  StateVector state_vector() const;
  bool knows_client(std::uint64_t client) const { return clients_.contains(client); }
  // The document relative to a state vector; the empty vector gives the whole state.
  Bytes encode_state_as_update(const StateVector& target = {}) const;

 private:
  struct Root {
    std::string name;
    std::u16string name16;  // as written to the string column
    Item* start = nullptr;
    std::uint64_t length = 0;
  };
  // One client's structs still to integrate: pool[next, end).
  struct RefCursor {
    std::uint64_t client;
    std::size_t next;
    std::size_t end;
  };
  using RefsByClient = std::map<std::uint64_t, std::vector<StructRef>>;

  std::optional<std::uint32_t> find_root(std::string_view name) const;
  std::uint32_t root_index(std::string_view name);
  Item* new_item();
  std::vector<Item*>* structs_of(std::uint64_t client);
  const std::vector<Item*>* structs_of(std::uint64_t client) const;
  std::size_t find_index(const std::vector<Item*>& structs, std::uint64_t clock) const;
  Item* find(Id id);
  static void widen(Item* item);
  void insert_item(std::string_view root_name, std::uint64_t index, Item* item);
  Item* split(Item* item, std::uint64_t at);
  Item* clean_start(Id id);
  Item* clean_end(Id id);
  std::expected<void, Error> add_struct(Item* item);

  // Returns whether anything was integrated; what cannot be integrated goes to `rest`.
  // `cursors` are sorted by client.
  std::expected<bool, Error> integrate_refs(std::vector<StructRef>& pool, std::vector<RefCursor>& cursors,
                                            RefsByClient& rest);
  std::expected<std::optional<std::uint64_t>, Error> missing_client(const StructRef& ref) const;
  std::expected<void, Error> integrate_ref(StructRef& ref, std::uint64_t offset);
  void integrate_item(Item* item);
  void delete_item(Item* item);
  void apply_deletes(const std::vector<Delete>& deletes, std::vector<Delete>& unapplied);
  void merge_client(std::uint64_t client);
  void touch(std::uint64_t client) { touched_.push_back(client); }

  struct Position {
    Item* left = nullptr;
    Item* right = nullptr;
  };
  Position find_position(std::uint32_t root, std::uint64_t index);

  std::uint64_t client_id_;
  // Items live in blocks that never move, so pointers to them stay valid as the document grows.
  // Blocks double from a small first one: a note read once often holds a single item, and a
  // block is built whole.
  static constexpr std::size_t kFirstBlockItems = 4;
  static constexpr std::size_t kBlockItems = 256;
  std::vector<std::unique_ptr<Item[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t block_used_ = 0;
  std::unordered_map<std::uint64_t, std::vector<Item*>> clients_;
  std::vector<Root> roots_;
  std::uint64_t stamp_ = 0;
  bool in_transaction_ = false;
  std::vector<Item*> deleted_in_transaction_;
  std::vector<std::uint64_t> touched_;
  RefsByClient pending_structs_;
  std::vector<Delete> pending_deletes_;
};

}  // namespace quorvel::crdt
