/*
 * Merges a decoded update into the document. apply() places structs first and deletes second,
 * because a range can only be deleted once its clocks are present. It pools the update's structs
 * with those left waiting by earlier calls, and integrate_refs orders them by dependency, asking
 * missing_client what each one lacks. integrate_ref turns a ready struct into an Item, and
 * integrate_item links it into its root's list. What still can't be placed stays in
 * pending_structs_ and pending_deletes_ for the next apply().
 */
#include "crdt/document.hpp"

#include <algorithm>

#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

// Cuts `units` from the front of a content, keeping the tail; a surrogate pair cut in two leaves
// U+FFFD at the start of the tail, as yjs does.
void drop_front(ContentKind kind, std::u16string& text, Opaque* opaque, std::uint64_t units) {
  // n has to be at least 1 and below the content's length, so that text[n - 1] exists and the tail
  // keeps a unit to overwrite. The pair test must read that unit before the erase. Cutting 2 from
  // "a", high, low leaves low alone, which becomes U+FFFD.
  const auto n = static_cast<std::size_t>(units);
  if (kind == ContentKind::String) {
    const bool broken_pair = is_high_surrogate(text[n - 1]);
    text.erase(0, n);
    if (broken_pair) text[0] = kReplacementCharacter;
  } else if (kind == ContentKind::Json) {
    opaque->strings.erase(opaque->strings.begin(), opaque->strings.begin() + static_cast<std::ptrdiff_t>(n));
  } else if (kind == ContentKind::Any) {
    opaque->values.erase(opaque->values.begin(), opaque->values.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

}  // namespace

// Expects left and right to be the items the origins resolved to and settles the final left. right
// is then taken again from the list, so it can end up different from the right origin.
void Document::integrate_item(Item* item) {
  Root& root = roots_[item->root];
  Item* left = item->left;
  // True when left and right are no longer side by side or, without a left, when right is absent
  // or isn't the first item.
  const bool gap_filled = left ? left->right != item->right : (!item->right || item->right->left != nullptr);
  if (gap_filled) {
    // Other items sit between our origins: order against them as YATA does.
    Item* o = left ? left->right : root.start;
    // The marks stand in for two sets: before_mark for items scanned so far, conflict_mark for
    // those scanned since left last moved. A fresh stamp empties a set without visiting its items,
    // so a stamp must not be reused.
    const std::uint64_t before = ++stamp_;
    std::uint64_t conflict = ++stamp_;
    while (o && o != item->right) {
      o->before_mark = before;
      o->conflict_mark = conflict;
      if (same_optional_id(item->has_origin, item->origin, o->has_origin, o->origin)) {
        // Among inserts with the same origin the lower client goes first. If clients 3 and 7 share
        // both origins, 7 steps past 3, while 3 stops in front of 7, so the result is the same
        // whichever arrives first.
        if (o->id.client < item->id.client) {
          left = o;
          conflict = ++stamp_;
        } else if (same_optional_id(item->has_right_origin, item->right_origin, o->has_right_origin,
                               o->right_origin)) {
          break;
        }
      } else if (o->has_origin) {
        const Item* origin = find(o->origin);
        // An origin that wasn't scanned lies before this stretch, so o and what follows it belong
        // after the new item.
        if (!origin || origin->before_mark != before) break;
        // The origin of o is already to the left of the new item, so o has to be passed along with
        // it.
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

// Names the client whose structs must arrive before ref can be placed, or nothing when ref is
// ready. state() is the first clock not held, so an origin at clock 4 is missing at state 4 and
// present at 5. An origin on ref's own client isn't reported, since integrate_refs calls this only
// when that client has no gap before ref.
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

// offset is the number of leading units the document already holds and must be below ref.length.
// The content is moved out of ref, which is spent afterwards.
std::expected<void, Error> Document::integrate_ref(StructRef& ref, std::uint64_t offset) {
  Item* item = new_item();
  item->id = {ref.id.client, ref.id.clock + offset};
  item->length = ref.length - offset;
  // A Gc struct only fills its clock range: it is added to the client's structs but not linked
  // into a root's list.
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
  // A collected neighbour gives no place in a list, so the new item becomes Gc as well and still
  // covers its clocks.
  bool gc = (left && left->is_gc()) || (right && right->is_gc());
  std::uint32_t root = 0;
  if (!gc) {
    // The decoder reads parent info only when both origins are absent; otherwise the root is
    // copied from a neighbour.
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
    // The part already held precedes the remainder, so left becomes its last item instead of the
    // one from ref.origin. right stays as resolved.
    left = clean_end({ref.id.client, item->id.clock - 1});
    if (!left) return std::unexpected(apply_error("reference to an unknown struct"));
    ref.has_origin = true;
    // offset counts UTF-16 units, so UTF-8 text must be converted before drop_front can cut it.
    if (!ref.utf8.empty()) {
      ref.text = utf8_to_utf16(ref.utf8);
      ref.utf8 = std::string();
    }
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
  item->utf8 = std::move(ref.utf8);
  item->opaque = std::move(ref.opaque);
  integrate_item(item);
  if (auto added = add_struct(item); !added) return added;
  if (item->kind == ContentKind::Deleted) item->deleted = true;
  return {};
}

// Returns whether at least one struct went in, which tells apply() if another pass can help.
// cursors must be in ascending client order for the binary search in cursor_of, and pool must not
// grow while head and stack point into it.
std::expected<bool, Error> Document::integrate_refs(std::vector<StructRef>& pool, std::vector<RefCursor>& cursors,
                                                    RefsByClient& rest) {
  // Highest client first, as yjs does; a struct whose dependency another client of this update
  // provides waits on an explicit stack while that client's structs go first.
  const auto cursor_of = [&](std::uint64_t client) -> RefCursor* {
    auto it = std::lower_bound(cursors.begin(), cursors.end(), client,
                               [](const RefCursor& c, std::uint64_t id) { return c.client < id; });
    return it != cursors.end() && it->client == client ? &*it : nullptr;
  };
  std::size_t order = cursors.size();
  const auto next_target = [&]() -> RefCursor* {
    while (order > 0) {
      RefCursor& cursor = cursors[order - 1];
      if (cursor.next < cursor.end) return &cursor;
      --order;
    }
    return nullptr;
  };
  RefCursor* target = next_target();
  if (!target) return false;
  bool progress = false;
  std::vector<StructRef*> stack;
  // Gives up on the stacked structs and on what their clients have left, since later clocks can't
  // go in over a gap. A client stacked twice lands out of order: a stack of A0, B0, A1 stores A0,
  // A2, A1 for A, which is why apply() sorts again.
  const auto stack_to_rest = [&] {
    for (StructRef* ref : stack) {
      const std::uint64_t client = ref->id.client;
      auto& dest = rest[client];
      dest.push_back(std::move(*ref));
      RefCursor* cursor = cursor_of(client);
      for (std::size_t i = cursor->next; i < cursor->end; ++i) dest.push_back(std::move(pool[i]));
      cursor->next = cursor->end;
    }
    stack.clear();
  };
  StructRef* head = &pool[target->next++];
  while (true) {
    // A Skip doesn't raise state(), so structs after it show up as a gap unless their clocks are
    // already held.
    if (head->kind != ContentKind::Skip) {
      // With local at 5, a struct at clock 6 waits, one at clock 2 of length 3 is a duplicate and
      // is dropped, and one at clock 3 of length 4 goes in with offset 2.
      const std::uint64_t local = state(head->id.client);
      if (head->id.clock > local) {
        stack.push_back(head);
        stack_to_rest();
      } else if (head->id.clock + head->length > local) {
        auto missing = missing_client(*head);
        if (!missing) return std::unexpected(missing.error());
        if (*missing) {
          stack.push_back(head);
          RefCursor* provider = cursor_of(**missing);
          // The client waited for has nothing left in this pass, so the whole stack is blocked.
          if (!provider || provider->next == provider->end) {
            stack_to_rest();
          } else {
            head = &pool[provider->next++];
            continue;
          }
        } else {
          if (auto done = integrate_ref(*head, local - head->id.clock); !done) return std::unexpected(done.error());
          progress = true;
        }
      }
    }
    if (!stack.empty()) {
      // The latest waiter is checked again from the start, as it may still lack its other origin.
      head = stack.back();
      stack.pop_back();
    } else if (target && target->next < target->end) {
      head = &pool[target->next++];
    } else {
      target = next_target();
      if (!target) break;
      head = &pool[target->next++];
    }
  }
  return progress;
}

void Document::apply_deletes(const std::vector<Delete>& deletes, std::vector<Delete>& unapplied) {
  std::uint64_t cached_client = 0;
  std::vector<Item*>* structs = nullptr;
  std::uint64_t known = 0;
  for (std::size_t i = 0; i < deletes.size(); ++i) {
    const Delete& range = deletes[i];
    if (i == 0 || range.client != cached_client) {
      cached_client = range.client;
      structs = structs_of(range.client);
      known = structs && !structs->empty() ? structs->back()->id.clock + structs->back()->length : 0;
    }
    const std::uint64_t end = range.clock + range.length;
    // known is the first clock not held, 0 for an unseen client. With known at 10, a range at 8 of
    // length 5 deletes 8 and 9 and keeps {10, 3} for later.
    if (range.clock >= known) {
      unapplied.push_back(range);
      continue;
    }
    if (known < end) unapplied.push_back({range.client, known, end - known});
    std::size_t index = find_index(*structs, range.clock);
    Item* item = (*structs)[index];
    // A live item that straddles the start keeps its front, and its tail is the next entry. A
    // deleted one needs no split, because the loop skips it.
    if (!item->deleted && item->id.clock < range.clock) {
      split(item, range.clock - item->id.clock);
      ++index;
    }
    while (index < structs->size()) {
      item = (*structs)[index++];
      if (item->id.clock >= end) break;
      if (item->deleted) continue;
      if (end < item->id.clock + item->length) split(item, end - item->id.clock);
      delete_item(item);
    }
  }
}

std::expected<void, Error> Document::apply(Update update) {
  // Inside a transaction that is already open, the commit is left to whoever opened it.
  const bool own_transaction = !in_transaction_;
  if (own_transaction) begin();
  clients_.reserve(clients_.size() + update.clients.size());
  std::vector<StructRef> pool = std::move(update.structs);
  std::vector<RefCursor> cursors;
  cursors.reserve(update.clients.size());
  for (const ClientGroup& group : update.clients) cursors.push_back({group.client, group.begin, group.end});
  std::sort(cursors.begin(), cursors.end(), [](const RefCursor& a, const RefCursor& b) { return a.client < b.client; });
  // Structs that waited for a dependency join this update's, each client's in clock order.
  RefsByClient rest = std::move(pending_structs_);
  pending_structs_.clear();
  // With nothing pending, the first pass uses the pool as decoded and moves no structs.
  if (!rest.empty()) {
    for (const RefCursor& cursor : cursors) {
      auto& dest = rest[cursor.client];
      for (std::size_t i = cursor.next; i < cursor.end; ++i) dest.push_back(std::move(pool[i]));
    }
  }
  const auto by_clock = [](const StructRef& a, const StructRef& b) { return a.id.clock < b.id.clock; };
  while (true) {
    if (!rest.empty()) {
      pool.clear();
      cursors.clear();
      for (auto& [client, refs] : rest) {
        std::stable_sort(refs.begin(), refs.end(), by_clock);
        cursors.push_back({client, pool.size(), pool.size() + refs.size()});
        for (auto& ref : refs) pool.push_back(std::move(ref));
      }
      rest.clear();
    }
    if (cursors.empty()) break;
    auto progressed = integrate_refs(pool, cursors, rest);
    if (!progressed) return std::unexpected(progressed.error());
    if (rest.empty()) break;
    // Without progress another pass would only repeat this one, so the structs wait for a later
    // update. After progress some may have become ready and are tried again.
    if (!*progressed) {
      for (auto& [client, refs] : rest) std::stable_sort(refs.begin(), refs.end(), by_clock);
      pending_structs_ = std::move(rest);
      break;
    }
  }
  std::vector<Delete> deletes = std::move(update.deletes);
  if (!pending_deletes_.empty()) {
    // The pending ranges must be taken out first, because apply_deletes appends to
    // pending_deletes_. Sorting by client lets it look each client up once.
    deletes.insert(deletes.end(), pending_deletes_.begin(), pending_deletes_.end());
    pending_deletes_.clear();
    std::stable_sort(deletes.begin(), deletes.end(), [](const Delete& a, const Delete& b) { return a.client < b.client; });
  }
  apply_deletes(deletes, pending_deletes_);
  if (own_transaction) commit();
  return {};
}
}  // namespace quorvel::crdt
