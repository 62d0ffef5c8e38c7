/*
 * Writes the document as one version-2 update, holding the structs a given state vector lacks and
 * then the full delete set. Fields of the same sort are gathered in columns while the structs are
 * walked, and counts, clocks and raw values go to `rest`. finish() then puts the columns in their
 * fixed order with `rest` behind them. The order of the write calls matters, because a reader
 * takes values from each column in that same sequence.
 */
#include <algorithm>

#include "crdt/columns.hpp"
#include "crdt/document.hpp"
#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

constexpr std::uint8_t kHasOrigin = 0x80;
constexpr std::uint8_t kHasRightOrigin = 0x40;
constexpr std::uint64_t kXmlElement = 3;
constexpr std::uint64_t kXmlHook = 5;

struct UpdateEncoder {
  IntDiffOptRleEncoder key_clock;
  UintOptRleEncoder client;
  IntDiffOptRleEncoder left_clock;
  IntDiffOptRleEncoder right_clock;
  RleByteEncoder info;
  StringEncoder strings;
  RleByteEncoder parent_info;
  UintOptRleEncoder type_ref;
  UintOptRleEncoder len;
  Bytes rest;
  std::uint64_t next_key = 0;

  // yjs never reuses a key index, so neither do we: the bytes stay identical.
  void write_key(std::u16string_view key) {
    key_clock.write(next_key++);
    strings.write(key);
  }

  // For values that are kept in encoded form; they are copied as they are, with no length in
  // front.
  void write_raw(const Bytes& bytes) { rest.insert(rest.end(), bytes.begin(), bytes.end()); }

  Bytes finish() {
    Bytes out;
    out.reserve(rest.size() + strings.size_hint() + 64);
    write_var_uint(out, 0);
    write_var_bytes(out, key_clock.finish());
    write_var_bytes(out, client.finish());
    write_var_bytes(out, left_clock.finish());
    write_var_bytes(out, right_clock.finish());
    // The byte columns need no finish(), because their last run has no count to write. The strings
    // below add their own length prefix, and `rest` gets none, as it runs to the end.
    write_var_bytes(out, info.bytes());
    strings.finish_into(out);
    write_var_bytes(out, parent_info.bytes());
    write_var_bytes(out, type_ref.finish());
    write_var_bytes(out, len.finish());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
};

// `offset` is the number of leading units the receiver already has. It can be above 0 only for the
// first struct of a client.
void write_item(UpdateEncoder& e, const Item& item, std::uint64_t offset, std::u16string_view root_name) {
  if (item.is_gc()) {
    e.info.write(0);
    e.len.write(item.length - offset);
    return;
  }
  const bool has_origin = offset > 0 || item.has_origin;
  // A struct cut at its front names the unit before the cut as its origin. An item at clock 10 of
  // length 5 with offset 2 gets origin 11 and is written with 3 units.
  const Id origin = offset > 0 ? Id{item.id.client, item.id.clock + offset - 1} : item.origin;
  // The kind sits in the low bits, and the two top bits tell the reader which origins follow.
  e.info.write(static_cast<std::uint8_t>(static_cast<std::uint8_t>(item.kind) | (has_origin ? kHasOrigin : 0) |
                                         (item.has_right_origin ? kHasRightOrigin : 0)));
  if (has_origin) {
    e.client.write(origin.client);
    e.left_clock.write(origin.clock);
  }
  if (item.has_right_origin) {
    e.client.write(item.right_origin.client);
    e.right_clock.write(item.right_origin.clock);
  }
  // With an origin present the reader can take the parent from that neighbour, so the root's name
  // is written only when there is none.
  if (!has_origin && !item.has_right_origin) {
    e.parent_info.write(1);
    e.strings.write(root_name);
  }
  const auto skip = static_cast<std::size_t>(offset);
  const Opaque* opaque = item.opaque.get();
  switch (item.kind) {
    case ContentKind::Deleted:
      e.len.write(item.length - offset);
      break;
    case ContentKind::String:
      if (item.utf8.empty()) {
        // Sliced without the surrogate rule, exactly as yjs slices a first struct.
        e.strings.write(std::u16string_view(item.text).substr(skip));
      } else if (skip == 0) {
        // The encoder keeps a view of this text until finish(). That holds here because the
        // document is not changed while it is encoded.
        e.strings.write_utf8(item.utf8, item.length);
      } else {
        // The converted text is a temporary, so it has to go through write(), which takes its
        // content at once, and not through the borrowing write_utf8().
        e.strings.write(std::u16string_view(utf8_to_utf16(item.utf8)).substr(skip));
      }
      break;
    case ContentKind::Json:
      e.len.write(item.length - offset);
      // One clock stands for one element in this kind and in Any, so the offset is also the index
      // of the first element to write.
      for (std::size_t i = skip; i < opaque->strings.size(); ++i) e.strings.write(opaque->strings[i]);
      break;
    case ContentKind::Any:
      e.len.write(item.length - offset);
      for (std::size_t i = skip; i < opaque->values.size(); ++i) e.write_raw(opaque->values[i]);
      break;
    case ContentKind::Binary:
      write_var_bytes(e.rest, opaque->values[0]);
      break;
    case ContentKind::Embed:
      e.write_raw(opaque->values[0]);
      break;
    case ContentKind::Format:
      e.write_key(opaque->strings[0]);
      e.write_raw(opaque->values[0]);
      break;
    case ContentKind::Type:
      e.type_ref.write(opaque->type_ref);
      if (opaque->type_ref == kXmlElement || opaque->type_ref == kXmlHook) e.write_key(opaque->strings[0]);
      break;
    case ContentKind::Doc:
      e.strings.write(opaque->strings[0]);
      e.write_raw(opaque->values[0]);
      break;
    default:
      break;
  }
}

}  // namespace

Bytes Document::encode_state_as_update(const StateVector& target) const {
  UpdateEncoder e;
  std::vector<std::uint64_t> clients;
  clients.reserve(clients_.size());
  for (const auto& [client, structs] : clients_) {
    if (!structs.empty()) clients.push_back(client);
  }
  // The map has no order of its own. Sorting gives the same bytes for the same content, and both
  // the structs and the delete set use this order.
  std::sort(clients.begin(), clients.end(), std::greater<>());

  std::vector<std::pair<std::uint64_t, std::uint64_t>> groups;
  for (std::uint64_t client : clients) {
    const std::uint64_t from = clock_in(target, client);
    // Groups are collected before anything is written, because their number comes first. A client
    // the target fully knows gets no group.
    if (state(client) > from) groups.emplace_back(client, from);
  }
  write_var_uint(e.rest, groups.size());
  for (const auto& [client, from] : groups) {
    const auto& structs = *structs_of(client);
    // find_index() needs a clock at or after the first struct, so a lower one is raised to it.
    const std::uint64_t clock = std::max(from, structs.front()->id.clock);
    const std::size_t first = find_index(structs, clock);
    write_var_uint(e.rest, structs.size() - first);
    e.client.write(client);
    write_var_uint(e.rest, clock);
    for (std::size_t i = first; i < structs.size(); ++i) {
      const Item& item = *structs[i];
      // Only the first struct can begin before the wanted clock. If the target has 12 and the
      // struct spans 10 to 14, it is written from offset 2.
      write_item(e, item, i == first ? clock - item.id.clock : 0, roots_[item.root].name16);
    }
  }

  // The whole delete set, every run of consecutive deleted structs. Its client count comes first,
  // so the runs go to a side buffer until it is known.
  Bytes runs;
  std::uint64_t deleting_clients = 0;
  std::vector<DeleteRange> ranges;
  // The target is not consulted here: a state vector tells which clocks are known, not which of
  // them were deleted.
  for (std::uint64_t client : clients) {
    ranges.clear();
    for (const Item* item : *structs_of(client)) {
      if (!item->deleted) continue;
      // The structs are in clock order, so comparing with the last range is enough. Deleted
      // neighbours that could not be merged still share one range.
      if (!ranges.empty() && ranges.back().clock + ranges.back().length == item->id.clock) {
        ranges.back().length += item->length;
      } else {
        ranges.push_back({item->id.clock, item->length});
      }
    }
    if (ranges.empty()) continue;
    ++deleting_clients;
    write_var_uint(runs, client);
    write_var_uint(runs, ranges.size());
    std::uint64_t cursor = 0;
    for (const DeleteRange& range : ranges) {
      // Each range is stored as the gap since the end of the one before and its length less one.
      // Ranges at 3 of length 2 and at 10 of length 1 give 3, 1 and then 5, 0.
      write_var_uint(runs, range.clock - cursor);
      write_var_uint(runs, range.length - 1);
      cursor = range.clock + range.length;
    }
  }
  write_var_uint(e.rest, deleting_clients);
  e.rest.insert(e.rest.end(), runs.begin(), runs.end());
  return e.finish();
}

}  // namespace quorvel::crdt
