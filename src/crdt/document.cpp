#include "crdt/document.hpp"

#include <algorithm>

#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool mergeable_kind(ContentKind kind) {
  return kind == ContentKind::String || kind == ContentKind::Deleted || kind == ContentKind::Any ||
         kind == ContentKind::Json;
}

// Only these contents are removed by a text deletion; embedded values of other kinds stay.
bool deletable_by_text(ContentKind kind) {
  return kind == ContentKind::String || kind == ContentKind::Embed || kind == ContentKind::Type;
}

// Cuts `units` from the front of a content, keeping the tail; `text_left` is the unit before the
// cut, whose being a high surrogate turns the tail's first unit into U+FFFD.
void drop_front(ContentKind kind, std::u16string& text, Opaque* opaque, std::uint64_t units) {
  const auto n = static_cast<std::size_t>(units);
  if (kind == ContentKind::String) {
    const bool broken_pair = is_high_surrogate(text[n - 1]);
    text.erase(0, n);
    if (broken_pair) text[0] = kReplacement;
  } else if (kind == ContentKind::Json) {
    opaque->strings.erase(opaque->strings.begin(), opaque->strings.begin() + static_cast<std::ptrdiff_t>(n));
  } else if (kind == ContentKind::Any) {
    opaque->values.erase(opaque->values.begin(), opaque->values.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

bool same_origin(bool has_a, Id a, bool has_b, Id b) { return has_a == has_b && (!has_a || a == b); }

}  // namespace

Bytes encode_state_vector(const StateVector& vector) {
  Bytes out;
  write_var_uint(out, vector.size());
  for (auto it = vector.rbegin(); it != vector.rend(); ++it) {
    write_var_uint(out, it->first);
    write_var_uint(out, it->second);
  }
  return out;
}

void Document::begin() { in_transaction_ = true; }

void Document::commit() {
  for (Item* item : deleted_in_transaction_) {
    if (item->deleted && !item->is_gc() && item->kind != ContentKind::Deleted) {
      item->kind = ContentKind::Deleted;
      item->text = std::u16string();
      item->opaque.reset();
    }
  }
  deleted_in_transaction_.clear();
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

Item* Document::new_item() { return &arena_.emplace_back(); }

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
  return last->id.clock + last->length;
}

StateVector Document::state_vector() const {
  StateVector out;
  for (const auto& [client, structs] : clients_) {
    if (!structs.empty()) out[client] = structs.back()->id.clock + structs.back()->length;
  }
  return out;
}

std::size_t Document::find_index(const std::vector<Item*>& structs, std::uint64_t clock) const {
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

Item* Document::split(Item* item, std::uint64_t at) {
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
    if (is_high_surrogate(item->text.back())) {
      item->text.back() = kReplacement;
      right->text[0] = kReplacement;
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
  structs.insert(structs.begin() + static_cast<std::ptrdiff_t>(index) + 1, right);
  if (right->deleted && right->kind != ContentKind::Deleted) deleted_in_transaction_.push_back(right);
  touch(item->id.client);
  return right;
}

Item* Document::clean_start(Id id) {
  Item* item = find(id);
  if (item && !item->is_gc() && item->id.clock < id.clock) return split(item, id.clock - item->id.clock);
  return item;
}

Item* Document::clean_end(Id id) {
  Item* item = find(id);
  if (item && !item->is_gc() && id.clock != item->id.clock + item->length - 1) {
    split(item, id.clock - item->id.clock + 1);
  }
  return item;
}

std::expected<void, Error> Document::add_struct(Item* item) {
  auto& structs = clients_[item->id.client];
  const std::uint64_t expected = structs.empty() ? 0 : structs.back()->id.clock + structs.back()->length;
  if (item->id.clock != expected) return std::unexpected(apply_error("struct clock out of order"));
  structs.push_back(item);
  touch(item->id.client);
  return {};
}

void Document::integrate_item(Item* item) {
  Root& root = roots_[item->root];
  Item* left = item->left;
  const bool gap_filled = left ? left->right != item->right : (!item->right || item->right->left != nullptr);
  if (gap_filled) {
    // Other items sit between our origins: order against them as YATA does.
    Item* o = left ? left->right : root.start;
    const std::uint64_t before = ++stamp_;
    std::uint64_t conflict = ++stamp_;
    while (o && o != item->right) {
      o->before_mark = before;
      o->conflict_mark = conflict;
      if (same_origin(item->has_origin, item->origin, o->has_origin, o->origin)) {
        if (o->id.client < item->id.client) {
          left = o;
          conflict = ++stamp_;
        } else if (same_origin(item->has_right_origin, item->right_origin, o->has_right_origin,
                               o->right_origin)) {
          break;
        }
      } else if (o->has_origin) {
        const Item* origin = find(o->origin);
        if (!origin || origin->before_mark != before) break;
        if (origin->conflict_mark != conflict) {
          left = o;
          conflict = ++stamp_;
        }
      } else {
        break;
      }
      o = o->right;
    }
    item->left = left;
  }
  if (item->left) {
    item->right = item->left->right;
    item->left->right = item;
  } else {
    item->right = root.start;
    root.start = item;
  }
  if (item->right) item->right->left = item;
  if (item->countable() && !item->deleted) root.length += item->length;
}

void Document::delete_item(Item* item) {
  if (item->deleted) return;
  if (item->countable()) roots_[item->root].length -= item->length;
  item->deleted = true;
  deleted_in_transaction_.push_back(item);
  touch(item->id.client);
}

std::expected<std::optional<std::uint64_t>, Error> Document::missing_client(const StructRef& ref) const {
  if (ref.has_parent_sub || ref.parent_kind == ParentKind::Item) {
    return std::unexpected(apply_error("unsupported shared type"));
  }
  if (ref.has_origin && ref.origin.client != ref.id.client && ref.origin.clock >= state(ref.origin.client)) {
    return ref.origin.client;
  }
  if (ref.has_right_origin && ref.right_origin.client != ref.id.client &&
      ref.right_origin.clock >= state(ref.right_origin.client)) {
    return ref.right_origin.client;
  }
  return std::nullopt;
}

std::expected<void, Error> Document::integrate_ref(StructRef& ref, std::uint64_t offset) {
  Item* item = new_item();
  item->id = {ref.id.client, ref.id.clock + offset};
  item->length = ref.length - offset;
  if (ref.kind == ContentKind::Gc) {
    item->kind = ContentKind::Gc;
    item->deleted = true;
    return add_struct(item);
  }
  Item* left = nullptr;
  Item* right = nullptr;
  if (ref.has_origin) {
    left = clean_end(ref.origin);
    if (!left) return std::unexpected(apply_error("reference to an unknown struct"));
  }
  if (ref.has_right_origin) {
    right = clean_start(ref.right_origin);
    if (!right) return std::unexpected(apply_error("reference to an unknown struct"));
  }
  bool gc = (left && left->is_gc()) || (right && right->is_gc());
  std::uint32_t root = 0;
  if (!gc) {
    if (ref.parent_kind == ParentKind::Root) {
      root = root_index(ref.parent_name);
    } else if (left) {
      root = left->root;
    } else if (right) {
      root = right->root;
    } else {
      return std::unexpected(apply_error("item without parent"));
    }
  }
  if (offset > 0) {
    left = clean_end({ref.id.client, item->id.clock - 1});
    if (!left) return std::unexpected(apply_error("reference to an unknown struct"));
    ref.has_origin = true;
    drop_front(ref.kind, ref.text, ref.opaque.get(), offset);
    gc = gc || left->is_gc();
  }
  if (gc) {
    item->kind = ContentKind::Gc;
    item->deleted = true;
    return add_struct(item);
  }
  item->has_origin = left != nullptr;
  if (left) item->origin = left->last_id();
  item->has_right_origin = right != nullptr;
  if (right) item->right_origin = right->id;
  item->left = left;
  item->right = right;
  item->root = root;
  item->kind = ref.kind;
  item->text = std::move(ref.text);
  item->opaque = std::move(ref.opaque);
  integrate_item(item);
  if (auto added = add_struct(item); !added) return added;
  if (item->kind == ContentKind::Deleted) item->deleted = true;
  return {};
}

std::expected<bool, Error> Document::integrate_refs(RefMap& refs, RefMap& rest) {
  // Highest client first, as yjs does; a struct whose dependency another client of this update
  // provides waits on an explicit stack while that client's structs go first.
  std::vector<std::uint64_t> order;
  for (const auto& [client, cursor] : refs) order.push_back(client);
  const auto next_target = [&]() -> RefCursor* {
    while (!order.empty()) {
      RefCursor& cursor = refs[order.back()];
      if (cursor.next < cursor.refs.size()) return &cursor;
      order.pop_back();
    }
    return nullptr;
  };
  RefCursor* target = next_target();
  if (!target) return false;
  bool progress = false;
  std::vector<StructRef*> stack;
  const auto stack_to_rest = [&] {
    for (StructRef* ref : stack) {
      const std::uint64_t client = ref->id.client;
      auto& dest = rest[client].refs;
      dest.push_back(std::move(*ref));
      RefCursor& cursor = refs[client];
      for (std::size_t i = cursor.next; i < cursor.refs.size(); ++i) dest.push_back(std::move(cursor.refs[i]));
      cursor.next = cursor.refs.size();
    }
    stack.clear();
  };
  StructRef* head = &target->refs[target->next++];
  while (true) {
    if (head->kind != ContentKind::Skip) {
      const std::uint64_t local = state(head->id.client);
      if (head->id.clock > local) {
        stack.push_back(head);
        stack_to_rest();
      } else if (head->id.clock + head->length > local) {
        auto missing = missing_client(*head);
        if (!missing) return std::unexpected(missing.error());
        if (*missing) {
          stack.push_back(head);
          auto it = refs.find(**missing);
          if (it == refs.end() || it->second.next == it->second.refs.size()) {
            stack_to_rest();
          } else {
            head = &it->second.refs[it->second.next++];
            continue;
          }
        } else {
          if (auto done = integrate_ref(*head, local - head->id.clock); !done) return std::unexpected(done.error());
          progress = true;
        }
      }
    }
    if (!stack.empty()) {
      head = stack.back();
      stack.pop_back();
    } else if (target && target->next < target->refs.size()) {
      head = &target->refs[target->next++];
    } else {
      target = next_target();
      if (!target) break;
      head = &target->refs[target->next++];
    }
  }
  return progress;
}

void Document::apply_deletes(std::vector<ClientDeletes>& deletes, std::vector<ClientDeletes>& unapplied) {
  for (ClientDeletes& client_deletes : deletes) {
    const std::uint64_t client = client_deletes.client;
    const std::uint64_t known = state(client);
    ClientDeletes rest{client, {}};
    for (const DeleteRange& range : client_deletes.ranges) {
      const std::uint64_t end = range.clock + range.length;
      if (range.clock >= known) {
        rest.ranges.push_back(range);
        continue;
      }
      if (known < end) rest.ranges.push_back({known, end - known});
      auto& structs = clients_[client];
      std::size_t index = find_index(structs, range.clock);
      Item* item = structs[index];
      if (!item->deleted && item->id.clock < range.clock) {
        split(item, range.clock - item->id.clock);
        ++index;
      }
      while (index < structs.size()) {
        item = structs[index++];
        if (item->id.clock >= end) break;
        if (item->deleted) continue;
        if (end < item->id.clock + item->length) split(item, end - item->id.clock);
        delete_item(item);
      }
    }
    if (!rest.ranges.empty()) unapplied.push_back(std::move(rest));
  }
}

std::expected<void, Error> Document::apply(Update update) {
  const bool own_transaction = !in_transaction_;
  if (own_transaction) begin();
  RefMap refs;
  for (ClientStructs& group : update.clients) refs[group.client].refs = std::move(group.refs);
  for (auto& [client, pending] : pending_structs_) {
    auto& dest = refs[client].refs;
    for (auto& ref : pending) dest.push_back(std::move(ref));
  }
  pending_structs_.clear();
  const auto by_clock = [](const StructRef& a, const StructRef& b) { return a.id.clock < b.id.clock; };
  for (auto& [client, cursor] : refs) std::stable_sort(cursor.refs.begin(), cursor.refs.end(), by_clock);
  while (!refs.empty()) {
    RefMap rest;
    auto progressed = integrate_refs(refs, rest);
    if (!progressed) return std::unexpected(progressed.error());
    for (auto& [client, cursor] : rest) std::stable_sort(cursor.refs.begin(), cursor.refs.end(), by_clock);
    if (!*progressed) {
      for (auto& [client, cursor] : rest) pending_structs_[client] = std::move(cursor.refs);
      break;
    }
    refs = std::move(rest);
  }
  std::vector<ClientDeletes> deletes = std::move(update.deletes);
  for (auto& pending : pending_deletes_) deletes.push_back(std::move(pending));
  pending_deletes_.clear();
  apply_deletes(deletes, pending_deletes_);
  if (own_transaction) commit();
  return {};
}

void Document::merge_client(std::uint64_t client) {
  auto* structs = structs_of(client);
  if (!structs) return;
  auto& v = *structs;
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
        if (right->has_origin && right->origin == left->last_id() && left->right == right &&
            same_origin(left->has_right_origin, left->right_origin, right->has_right_origin,
                        right->right_origin) &&
            left->id.clock + left->length == right->id.clock && left->kind == right->kind &&
            mergeable_kind(left->kind)) {
          if (left->kind == ContentKind::String) {
            left->text += right->text;
          } else if (left->kind == ContentKind::Json) {
            for (auto& s : right->opaque->strings) left->opaque->strings.push_back(std::move(s));
          } else if (left->kind == ContentKind::Any) {
            for (auto& value : right->opaque->values) left->opaque->values.push_back(std::move(value));
          }
          left->right = right->right;
          if (left->right) left->right->left = left;
          left->length += right->length;
          right->text = std::u16string();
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
    if (!item->deleted && item->kind == ContentKind::String) out += item->text;
  }
  return out;
}

void Document::insert(std::string_view root_name, std::uint64_t index, std::u16string_view text) {
  if (text.empty()) return;
  const bool own_transaction = !in_transaction_;
  if (own_transaction) begin();
  const std::uint32_t root = root_index(root_name);
  Position pos = find_position(root, index);
  // Insert after any deleted items that follow the position, as yjs does.
  while (pos.right && pos.right->deleted) {
    pos.left = pos.right;
    pos.right = pos.right->right;
  }
  Item* item = new_item();
  item->id = {client_id_, state(client_id_)};
  item->length = text.size();
  item->kind = ContentKind::String;
  item->text = text;
  item->root = root;
  item->left = pos.left;
  item->right = pos.right;
  item->has_origin = pos.left != nullptr;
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
