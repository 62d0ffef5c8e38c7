/*
 * Keeps the document as items that sit in two structures at once: a per-client array in clock
 * order, used to look up ids, and a linked list per root, which gives the order of the text. A
 * local edit finds its position by walking the list, splits an item where the position falls
 * inside it, and then links a new item or marks old ones deleted. Each change notes its client in
 * touched_, and commit() uses these notes to drop deleted content and join neighbouring structs
 * again. An edit made outside a transaction opens and commits one of its own.
 */
#include "crdt/document.hpp"

#include <algorithm>

#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

// The content of these kinds is either a bare length or a sequence with one element per clock, so
// two neighbours can be joined by appending.
bool mergeable_kind(ContentKind kind) {
  return kind == ContentKind::String || kind == ContentKind::Deleted || kind == ContentKind::Any ||
         kind == ContentKind::Json;
}

// Only these contents are removed by a text deletion; embedded values of other kinds stay.
bool deletable_by_text(ContentKind kind) {
  return kind == ContentKind::String || kind == ContentKind::Embed || kind == ContentKind::Type;
}

}  // namespace

std::uint64_t clock_in(const StateVector& vector, std::uint64_t client) {
  // The binary search relies on the ascending client order of StateVector; an unsorted vector
  // would give wrong clocks.
  auto it = std::lower_bound(vector.begin(), vector.end(), client,
                             [](const auto& entry, std::uint64_t c) { return entry.first < c; });
  return it != vector.end() && it->first == client ? it->second : 0;
}

Bytes encode_state_vector(const StateVector& vector) {
  Bytes out;
  write_var_uint(out, vector.size());
  // Walked backwards, so clients are written in descending order, as in the updates.
  for (auto it = vector.rbegin(); it != vector.rend(); ++it) {
    write_var_uint(out, it->first);
    write_var_uint(out, it->second);
  }
  return out;
}

void Document::begin() { in_transaction_ = true; }

void Document::commit() {
  // This has to come before the merge: neighbours join only when their kinds match, so deleted
  // text must already have become Deleted. Root lengths were adjusted in delete_item(), while the
  // old kind still told whether the item counted.
  for (Item* item : deleted_in_transaction_) {
    if (item->deleted && !item->is_gc() && item->kind != ContentKind::Deleted) {
      item->kind = ContentKind::Deleted;
      item->text = std::u16string();
      item->utf8 = std::string();
      item->opaque.reset();
    }
  }
  deleted_in_transaction_.clear();
  // A client is noted once per change, so duplicates are removed to walk its structs a single
  // time.
  std::sort(touched_.begin(), touched_.end());
  touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
  for (std::uint64_t client : touched_) merge_client(client);
  touched_.clear();
  in_transaction_ = false;
}

std::optional<std::uint32_t> Document::find_root(std::string_view name) const {
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (roots_[i].name == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

std::uint32_t Document::root_index(std::string_view name) {
  if (auto found = find_root(name)) return *found;
  roots_.push_back({std::string(name), utf8_to_utf16(name), nullptr, 0});
  return static_cast<std::uint32_t>(roots_.size() - 1);
}

Item* Document::new_item() {
  if (block_used_ == block_size_) {
    // Blocks hold 4, 8, 16 and so on up to 256 items. Only the newest one is filled, and an item
    // is not handed back when a merge empties it.
    block_size_ = block_size_ == 0 ? kFirstBlockItems : std::min(kBlockItems, block_size_ * 2);
    blocks_.push_back(std::make_unique<Item[]>(block_size_));
    block_used_ = 0;
  }
  return &blocks_.back()[block_used_++];
}

std::vector<Item*>* Document::structs_of(std::uint64_t client) {
  auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

const std::vector<Item*>* Document::structs_of(std::uint64_t client) const {
  auto it = clients_.find(client);
  return it == clients_.end() ? nullptr : &it->second;
}

std::uint64_t Document::state(std::uint64_t client) const {
  const auto* structs = structs_of(client);
  if (!structs || structs->empty()) return 0;
  const Item* last = structs->back();
  // The clock just past the last struct, which is the next one this client may use: a struct at
  // clock 5 of length 3 gives 8.
  return last->id.clock + last->length;
}

StateVector Document::state_vector() const {
  StateVector out;
  out.reserve(clients_.size());
  for (const auto& [client, structs] : clients_) {
    if (!structs.empty()) out.emplace_back(client, structs.back()->id.clock + structs.back()->length);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t Document::find_index(const std::vector<Item*>& structs, std::uint64_t clock) const {
  // Finds the first struct that starts after the clock and steps back one. With starts 0, 4 and 9,
  // clock 6 stops at index 2 and yields 1. The clock must not lie before the first struct, or the
  // subtraction would wrap; find() checks this.
  auto it = std::upper_bound(structs.begin(), structs.end(), clock,
                             [](std::uint64_t c, const Item* item) { return c < item->id.clock; });
  return static_cast<std::size_t>(it - structs.begin()) - 1;
}

Item* Document::find(Id id) {
  auto* structs = structs_of(id.client);
  if (!structs || structs->empty() || id.clock >= state(id.client) || id.clock < structs->front()->id.clock) {
    return nullptr;
  }
  return (*structs)[find_index(*structs, id.clock)];
}

void Document::widen(Item* item) {
  if (item->utf8.empty()) return;
  item->text = utf8_to_utf16(item->utf8);  // well-formed, so nothing is replaced
  // An empty utf8 is what tells readers to use text, so it has to be cleared along with the
  // conversion.
  item->utf8 = std::string();
}

// Cuts an item so that the left part keeps its address and `at` units, and returns the new right
// part. `at` must be above 0 and below the length. An item at clock 10 of length 5 cut at 2 leaves
// 10 to 11 on the left and 12 to 14 on the right, whose origin is 11. Root lengths stay as they
// are, since the sum does not change.
Item* Document::split(Item* item, std::uint64_t at) {
  widen(item);
  Item* right = new_item();
  right->id = {item->id.client, item->id.clock + at};
  right->length = item->length - at;
  right->has_origin = true;
  right->origin = {item->id.client, item->id.clock + at - 1};
  right->has_right_origin = item->has_right_origin;
  right->right_origin = item->right_origin;
  right->root = item->root;
  right->kind = item->kind;
  right->deleted = item->deleted;
  if (item->kind == ContentKind::String) {
    const auto n = static_cast<std::size_t>(at);
    right->text = item->text.substr(n);
    item->text.resize(n);
    // The cut fell inside a surrogate pair. Both halves become the replacement character, one unit
    // each, so the lengths still match the clocks.
    if (is_high_surrogate(item->text.back())) {
      item->text.back() = kReplacementCharacter;
      right->text[0] = kReplacementCharacter;
    }
  } else if (item->opaque) {
    right->opaque = std::make_unique<Opaque>();
    right->opaque->type_ref = item->opaque->type_ref;
    const auto n = static_cast<std::ptrdiff_t>(at);
    auto& strings = item->opaque->strings;
    auto& values = item->opaque->values;
    if (item->kind == ContentKind::Json) {
      right->opaque->strings.assign(std::make_move_iterator(strings.begin() + n), std::make_move_iterator(strings.end()));
      strings.resize(static_cast<std::size_t>(at));
    } else if (item->kind == ContentKind::Any) {
      right->opaque->values.assign(std::make_move_iterator(values.begin() + n), std::make_move_iterator(values.end()));
      values.resize(static_cast<std::size_t>(at));
    }
  }
  right->left = item;
  right->right = item->right;
  if (right->right) right->right->left = right;
  item->right = right;
  item->length = at;
  auto& structs = clients_[item->id.client];
  const std::size_t index = find_index(structs, item->id.clock);
  // The new struct goes directly behind its left part to keep the array in clock order. Indexes
  // into this array taken earlier may be off by one afterwards, while Item pointers stay good.
  structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(index) + 1, right);
  // An item deleted in this transaction still has its content, and the list holds only its left
  // part. Without this entry commit() would leave the right part's content in place.
  if (right->deleted && right->kind != ContentKind::Deleted) deleted_in_transaction_.push_back(right);
  touch(item->id.client);
  return right;
}

// Returns the item that starts at this id, splitting if needed; a GC struct is returned uncut, as
// it has no content or list links.
Item* Document::clean_start(Id id) {
  Item* item = find(id);
  if (item && !item->is_gc() && item->id.clock < id.clock) return split(item, id.clock - item->id.clock);
  return item;
}

Item* Document::clean_end(Id id) {
  Item* item = find(id);
  if (item && !item->is_gc() && id.clock != item->id.clock + item->length - 1) {
    // The added 1 keeps the given clock in the left part: for an item at clock 10 and an id at 12
    // the cut is at 3, leaving 10 to 12.
    split(item, id.clock - item->id.clock + 1);
  }
  return item;
}

std::expected<void, Error> Document::add_struct(Item* item) {
  auto& structs = clients_[item->id.client];
  const std::uint64_t expected = structs.empty() ? 0 : structs.back()->id.clock + structs.back()->length;
  // A client's structs must follow each other from clock 0 without a gap or overlap; state() and
  // find_index() depend on it.
  if (item->id.clock != expected) return std::unexpected(apply_error("struct clock out of order"));
  structs.push_back(item);
  touch(item->id.client);
  return {};
}

// Only marks the item. It stays in its list, so other items can still name it as an origin, and a
// second call has no effect, which keeps the root length from being reduced twice.
void Document::delete_item(Item* item) {
  if (item->deleted) return;
  if (item->countable()) roots_[item->root].length -= item->length;
  item->deleted = true;
  deleted_in_transaction_.push_back(item);
  touch(item->id.client);
}

void Document::merge_client(std::uint64_t client) {
  auto* structs = structs_of(client);
  if (!structs) return;
  auto& v = *structs;
  // Compacts the array in place: v[0, kept) is the finished part, and each struct either joins the
  // last one kept or is moved down behind it.
  std::size_t kept = 0;
  for (std::size_t r = 0; r < v.size(); ++r) {
    Item* right = v[r];
    if (kept > 0) {
      Item* left = v[kept - 1];
      if (left->deleted == right->deleted && left->is_gc() == right->is_gc()) {
        if (left->is_gc()) {
          left->length += right->length;
          continue;
        }
        // Items join only if splitting the result would give the same two back: right follows left
        // in clock and in the list, names left's last unit as origin and shares its right origin.
        // An item at clock 5 of length 1 can take one at clock 6 whose origin is 5. If other text
        // was inserted between them, left->right differs and they stay apart.
        if (right->has_origin && right->origin == left->last_id() && left->right == right &&
            same_optional_id(left->has_right_origin, left->right_origin, right->has_right_origin,
                        right->right_origin) &&
            left->id.clock + left->length == right->id.clock && left->kind == right->kind &&
            mergeable_kind(left->kind)) {
          // Two well-formed UTF-8 texts can be joined as bytes. Once either side is held as units,
          // both must be.
          if (left->kind == ContentKind::String && !left->utf8.empty() && !right->utf8.empty()) {
            left->utf8 += right->utf8;
          } else if (left->kind == ContentKind::String) {
            widen(left);
            widen(right);
            left->text += right->text;
          } else if (left->kind == ContentKind::Json) {
            for (auto& s : right->opaque->strings) left->opaque->strings.push_back(std::move(s));
          } else if (left->kind == ContentKind::Any) {
            for (auto& value : right->opaque->values) left->opaque->values.push_back(std::move(value));
          }
          left->right = right->right;
          if (left->right) left->right->left = left;
          left->length += right->length;
          // The absorbed item stays in its block as long as the document lives, so its memory is
          // released here.
          right->text = std::u16string();
          right->utf8 = std::string();
          right->opaque.reset();
          continue;
        }
      }
    }
    v[kept++] = right;
  }
  v.resize(kept);
}

Document::Position Document::find_position(std::uint32_t root, std::uint64_t index) {
  Position pos{nullptr, roots_[root].start};
  std::uint64_t count = index;
  while (pos.right && count > 0) {
    Item* right = pos.right;
    if (!right->deleted && right->kind != ContentKind::Format) {
      // The returned right part is not needed: the split shortens `right` in place to `count`
      // units, so the subtraction below gives exactly 0. For index 3 in "ab" and "cdef", 1 unit
      // remains at the second item, and the result lies between "c" and "def". An index past the
      // end stops at the end of the list.
      if (count < right->length) clean_start({right->id.client, right->id.clock + count});
      count -= right->length;
    }
    pos.left = right;
    pos.right = right->right;
  }
  return pos;
}

std::uint64_t Document::length(std::string_view root) const {
  auto index = find_root(root);
  return index ? roots_[*index].length : 0;
}

std::u16string Document::text(std::string_view root) const {
  std::u16string out;
  auto index = find_root(root);
  if (!index) return out;
  out.reserve(static_cast<std::size_t>(roots_[*index].length));
  for (const Item* item = roots_[*index].start; item; item = item->right) {
    if (item->deleted || item->kind != ContentKind::String) continue;
    if (item->utf8.empty()) {
      out += item->text;
    } else {
      out += utf8_to_utf16(item->utf8);
    }
  }
  return out;
}

std::string Document::text_utf8(std::string_view root) const {
  std::string out;
  auto index = find_root(root);
  if (!index) return out;
  // One appender serves all items, so a surrogate pair divided between two neighbours still comes
  // out as one character.
  Utf8Appender appender(out);
  for (const Item* item = roots_[*index].start; item; item = item->right) {
    if (item->deleted || item->kind != ContentKind::String) continue;
    if (item->utf8.empty()) {
      appender.append(item->text);
    } else {
      appender.append_utf8(item->utf8);
    }
  }
  appender.finish();
  return out;
}

void Document::insert(std::string_view root_name, std::uint64_t index, std::u16string text) {
  if (text.empty()) return;
  Item* item = new_item();
  item->length = text.size();
  item->text = std::move(text);
  insert_item(root_name, index, item);
}

void Document::insert_utf8(std::string_view root_name, std::uint64_t index, std::string text,
                           std::uint64_t units) {
  if (text.empty()) return;
  Item* item = new_item();
  item->length = units;
  item->utf8 = std::move(text);
  insert_item(root_name, index, item);
}

void Document::insert_item(std::string_view root_name, std::uint64_t index, Item* item) {
  const bool own_transaction = !in_transaction_;
  if (own_transaction) begin();
  const std::uint32_t root = root_index(root_name);
  Position pos = find_position(root, index);
  // Insert after any deleted items that follow the position, as yjs does.
  while (pos.right && pos.right->deleted) {
    // Moving past them before the origins are set makes the last deleted item the left origin, not
    // the visible text before it.
    pos.left = pos.right;
    pos.right = pos.right->right;
  }
  item->id = {client_id_, state(client_id_)};
  item->kind = ContentKind::String;
  item->root = root;
  item->left = pos.left;
  item->right = pos.right;
  item->has_origin = pos.left != nullptr;
  // The left origin names the last unit of its neighbour, the right origin the first. A left item
  // at clock 4 of length 3 gives origin 6.
  if (pos.left) item->origin = pos.left->last_id();
  item->has_right_origin = pos.right != nullptr;
  if (pos.right) item->right_origin = pos.right->id;
  integrate_item(item);
  (void)add_struct(item);  // our own next clock: cannot be out of order
  if (own_transaction) commit();
}

void Document::remove(std::string_view root_name, std::uint64_t index, std::uint64_t count) {
  auto root = find_root(root_name);
  if (count == 0 || !root) return;
  const bool own_transaction = !in_transaction_;
  if (own_transaction) begin();
  Position pos = find_position(*root, index);
  while (count > 0 && pos.right) {
    Item* item = pos.right;
    if (!item->deleted && deletable_by_text(item->kind)) {
      // The length is read again after the split, so `count` cannot drop below 0. Removing 3 from
      // "ab" and "cdef" deletes "ab", cuts off "c" and deletes that. Items that are skipped do not
      // use up `count`, and a range past the end stops at the last item.
      if (count < item->length) clean_start({item->id.client, item->id.clock + count});
      count -= item->length;
      delete_item(item);
    }
    pos.left = item;
    pos.right = item->right;
  }
  if (own_transaction) commit();
}

}  // namespace quorvel::crdt
