/*
 * Decodes the bytes of one update into client groups, structs and delete ranges. The constructor
 * slices the input into columns and a remainder; decode() then reads the structs and after them
 * the deletes. A struct takes its fields from several columns, so reads must keep the order of the
 * format: one too many or too few shifts everything after it in that column. Faults collect in the
 * readers and in error_, and first_error() is tested after each struct.
 */
#include "crdt/update.hpp"

#include <algorithm>

#include "crdt/columns.hpp"
#include "crdt/lib0.hpp"
#include "crdt/utf.hpp"

namespace quorvel::crdt {
namespace {

constexpr std::uint8_t kHasOrigin = 0x80;
constexpr std::uint8_t kHasRightOrigin = 0x40;
constexpr std::uint8_t kHasParentSub = 0x20;
// The low five bits of info are the kind and the flags sit above them, so 0x84 is kind 4 with an
// origin.
constexpr std::uint8_t kContentMask = 0x1F;
constexpr std::uint64_t kMaxTypeRef = 6;
constexpr std::uint64_t kXmlElement = 3;
constexpr std::uint64_t kXmlHook = 5;

// Structs can be run-length coded down to no bytes at all: yjs writes 20,000 interleaved deleted
// keystrokes in 59 bytes. So the cap is a fixed 262,144, far above any note's history, plus a
// generous share per byte; it only stops inputs that would decode for hours.
constexpr std::uint64_t kStructsPerByte = 256;
// A 100-byte update may hold 262,144 + 256 * 100 = 287,744 structs.
constexpr std::uint64_t kStructsBase = std::uint64_t{1} << 18;

class UpdateDecoder {
 public:
  // Members are initialised in the order they are declared, and each var_bytes() takes the next
  // column from envelope_, so the order of the fields at the end of the class is the order of the
  // format. If envelope_ fails, rest_ starts out empty.
  explicit UpdateDecoder(ByteView bytes)
      : bytes_(bytes),
        envelope_(bytes),
        flag_(envelope_.var_uint()),
        key_clock_(envelope_.var_bytes()),
        client_(envelope_.var_bytes()),
        left_clock_(envelope_.var_bytes()),
        right_clock_(envelope_.var_bytes()),
        info_(envelope_.var_bytes()),
        strings_(envelope_.var_bytes()),
        parent_info_(envelope_.var_bytes()),
        type_ref_(envelope_.var_bytes()),
        len_(envelope_.var_bytes()),
        rest_(bytes.subspan(bytes.size() - envelope_.remaining())) {}

  std::expected<Update, Error> decode() {
    if (bytes_.empty()) return std::unexpected(decode_error("empty update"));
    if (flag_ != 0) return std::unexpected(decode_error("unsupported feature flag"));
    if (envelope_.failed()) return std::unexpected(decode_error(envelope_.error()));
    if (const char* e = strings_.error()) return std::unexpected(decode_error(e));
    Update update;
    if (auto ok = read_structs(update); !ok) return std::unexpected(ok.error());
    if (auto ok = read_deletes(update); !ok) return std::unexpected(ok.error());
    // The input has to be used up exactly: leftovers in rest_ or in a column mean the counts and
    // the data disagree.
    if (!rest_.at_end()) return std::unexpected(decode_error("trailing bytes"));
    if (!(key_clock_.finished() && client_.finished() && left_clock_.finished() && right_clock_.finished() &&
          info_.finished() && strings_.finished() && parent_info_.finished() && type_ref_.finished() &&
          len_.finished())) {
      return std::unexpected(decode_error("column not fully consumed"));
    }
    return update;
  }

 private:
  const char* first_error() const {
    // error_ comes last, so if a reader has failed too, the reader's fault is the one reported.
    for (const char* e : {rest_.error(), key_clock_.error(), client_.error(), left_clock_.error(),
                          right_clock_.error(), info_.error(), strings_.error(), parent_info_.error(),
                          type_ref_.error(), len_.error(), error_}) {
      if (e) return e;
    }
    return nullptr;
  }

  std::expected<void, Error> fail(const char* why) { return std::unexpected(decode_error(why)); }

  std::expected<void, Error> read_structs(Update& update) {
    const std::uint64_t groups = rest_.var_uint();
    // Checked before the reserve calls, so that a huge claimed count can't drive the allocation.
    if (groups > rest_.remaining()) return fail("unexpected end of data");
    std::uint64_t budget = kStructsBase + kStructsPerByte * bytes_.size();
    std::vector<std::uint64_t> seen;
    update.clients.reserve(static_cast<std::size_t>(groups));
    update.structs.reserve(static_cast<std::size_t>(groups));  // at least one each; bounded by the input
    for (std::uint64_t g = 0; g < groups; ++g) {
      const std::uint64_t count = rest_.var_uint();
      ClientGroup group;
      // Group clients share this column with the origin clients of the structs, so this read must
      // come before the group's structs are read.
      group.client = client_.read();
      std::uint64_t clock = rest_.var_uint();
      if (const char* e = first_error()) return fail(e);
      seen.push_back(group.client);
      group.begin = update.structs.size();
      for (std::uint64_t i = 0; i < count; ++i) {
        // The budget is shared by all groups of the update, not renewed for each.
        if (budget-- == 0) return fail("too many structs");
        // The reference holds only until the next emplace_back, which may move the structs.
        StructRef& ref = update.structs.emplace_back();
        read_struct(ref);
        if (const char* e = first_error()) return fail(e);
        if (ref.length == 0) return fail("zero-length struct");
        // clock never exceeds kMaxSafeInteger, so the subtraction can't wrap, and the check keeps
        // it so after the addition below.
        if (ref.length > kMaxSafeInteger - clock) return fail("clock out of range");
        ref.id = {group.client, clock};
        clock += ref.length;
      }
      group.end = update.structs.size();
      update.clients.push_back(group);
    }
    // Integration looks up one cursor per client, so a second group for the same client could not
    // be told from the first.
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) return fail("client repeated in one update");
    return {};
  }

  // Origins and parent ids both come through here and share the left clock column.
  Id read_left_id() {
    const std::uint64_t client = client_.read();
    return {client, left_clock_.read()};
  }

  // An index below keys_.size() repeats an earlier key; any other takes a new one from the string
  // column and appends it. With two keys stored, index 5 adds the third key, at position 2,
  // without filling a gap.
  std::u16string read_key() {
    const std::uint64_t index = key_clock_.read();
    if (index < keys_.size()) return keys_[static_cast<std::size_t>(index)];
    keys_.emplace_back(strings_.read());
    return keys_.back();
  }

  // Copies the encoded bytes, so the content doesn't depend on the input buffer. On a fault an
  // empty value is added, and the caller's next first_error() check rejects the update.
  void read_any_into(Opaque& opaque) {
    ByteView value = rest_.any();
    opaque.values.emplace_back(value.begin(), value.end());
  }

  void read_struct(StructRef& ref) {
    const std::uint8_t info = info_.read();
    const auto kind = info & kContentMask;
    if (kind == static_cast<int>(ContentKind::Gc)) {
      ref.kind = ContentKind::Gc;
      ref.length = len_.read();
      return;
    }
    if (kind == static_cast<int>(ContentKind::Skip)) {
      ref.kind = ContentKind::Skip;
      ref.length = rest_.var_uint();
      return;
    }
    // Must come before the cast below, which would otherwise produce a value outside the known
    // kinds.
    if (kind > static_cast<int>(ContentKind::Skip)) {
      error_ = "invalid content reference";
      return;
    }
    ref.kind = static_cast<ContentKind>(kind);
    if (info & kHasOrigin) {
      ref.has_origin = true;
      ref.origin = read_left_id();
    }
    if (info & kHasRightOrigin) {
      ref.has_right_origin = true;
      const std::uint64_t client = client_.read();
      ref.right_origin = {client, right_clock_.read()};
    }
    // Parent info is present only when there is no origin to take the parent from.
    if ((info & (kHasOrigin | kHasRightOrigin)) == 0) {
      const std::uint8_t parent = parent_info_.read();
      if (parent == 1) {
        ref.parent_kind = ParentKind::Root;
        ref.parent_name = utf16_to_utf8(strings_.read());
      } else if (parent == 0) {
        ref.parent_kind = ParentKind::Item;
        ref.parent_id = read_left_id();
      } else {
        error_ = "invalid parent info";
        return;
      }
      if (info & kHasParentSub) {
        ref.has_parent_sub = true;
        // The string is dropped but must be read to keep the column in step; missing_client later
        // refuses structs with this flag.
        strings_.read();
      }
    }
    read_content(ref);
  }

  // Deleted and String return from the first switch, so these two never allocate an Opaque.
  void read_content(StructRef& ref) {
    switch (ref.kind) {
      case ContentKind::Deleted:
        ref.length = len_.read();
        return;
      case ContentKind::String:
        ref.length = strings_.read_text(ref.utf8, ref.text);
        return;
      default:
        break;
    }
    ref.opaque = std::make_unique<Opaque>();
    Opaque& opaque = *ref.opaque;
    // Content counts as one unit unless its case sets a count, as Json and Any do. A count of 0 is
    // then refused by read_structs as a zero-length struct.
    ref.length = 1;
    switch (ref.kind) {
      case ContentKind::Json: {
        const std::uint64_t count = len_.read();
        // Every element is a non-empty JSON text, so the string column bounds the count.
        if (count > strings_.units_left()) {
          error_ = "string lengths exceed the string column";
          return;
        }
        for (std::uint64_t i = 0; i < count && !first_error(); ++i) {
          auto text = strings_.read();
          // An empty result after a reader fault is not an empty value, so the earlier fault is
          // kept.
          if (text.empty() && !first_error()) error_ = "empty JSON value";
          opaque.strings.emplace_back(text);
        }
        ref.length = count;
        return;
      }
      case ContentKind::Binary: {
        ByteView bytes = rest_.var_bytes();
        opaque.values.emplace_back(bytes.begin(), bytes.end());
        return;
      }
      case ContentKind::Embed:
        read_any_into(opaque);
        return;
      case ContentKind::Format:
        opaque.strings.push_back(read_key());
        read_any_into(opaque);
        return;
      case ContentKind::Type:
        opaque.type_ref = type_ref_.read();
        if (opaque.type_ref > kMaxTypeRef) {
          error_ = "invalid type reference";
          return;
        }
        // Only these two types carry a name, and it goes through the shared key table.
        if (opaque.type_ref == kXmlElement || opaque.type_ref == kXmlHook) opaque.strings.push_back(read_key());
        return;
      case ContentKind::Any: {
        const std::uint64_t count = len_.read();
        if (count > rest_.remaining()) {  // every value takes at least one byte
          error_ = "unexpected end of data";
          return;
        }
        for (std::uint64_t i = 0; i < count && !first_error(); ++i) read_any_into(opaque);
        ref.length = count;
        return;
      }
      case ContentKind::Doc:
        opaque.strings.emplace_back(strings_.read());
        read_any_into(opaque);
        return;
      default:
        error_ = "invalid content reference";
        return;
    }
  }

  // Ranges are stored as the gap since the previous range's end and the length minus one. The
  // pairs 5, 2 and 1, 0 give {5, 3}, which moves cursor to 8, and then {9, 1}. Ranges of one
  // client therefore ascend and can't overlap.
  std::expected<void, Error> read_deletes(Update& update) {
    // Only the rest is read from here on; the columns were checked with the last struct.
    const std::uint64_t clients = rest_.var_uint();
    if (const char* e = first_error()) return fail(e);
    if (clients > rest_.remaining()) return fail("unexpected end of data");
    // Each client has a range at least, and takes three bytes at least: a bound the input sets.
    update.deletes.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(clients, rest_.remaining() / 3)));
    for (std::uint64_t c = 0; c < clients; ++c) {
      const std::uint64_t client = rest_.var_uint();
      const std::uint64_t ranges = rest_.var_uint();
      if (rest_.failed()) return fail(rest_.error());
      if (ranges > rest_.remaining()) return fail("unexpected end of data");
      std::uint64_t cursor = 0;
      for (std::uint64_t r = 0; r < ranges; ++r) {
        const std::uint64_t gap = rest_.var_uint();
        const std::uint64_t length = rest_.var_uint() + 1;
        if (rest_.failed()) return fail(rest_.error());
        // gap is tested first, so that cursor + gap in the second test can't pass the limit.
        if (gap > kMaxSafeInteger - cursor || length > kMaxSafeInteger - (cursor + gap)) {
          return fail("clock out of range");
        }
        update.deletes.push_back({client, cursor + gap, length});
        cursor += gap + length;
      }
    }
    return {};
  }

  ByteView bytes_;
  Reader envelope_;
  std::uint64_t flag_;
  IntDiffOptRleDecoder key_clock_;
  UintOptRleDecoder client_;
  IntDiffOptRleDecoder left_clock_;
  IntDiffOptRleDecoder right_clock_;
  RleByteDecoder info_;
  StringDecoder strings_;
  RleByteDecoder parent_info_;
  UintOptRleDecoder type_ref_;
  UintOptRleDecoder len_;
  Reader rest_;
  // Keys in the order they were first read; read_key looks them up by position.
  std::vector<std::u16string> keys_;
  // Set for faults in the meaning of a struct, such as an unknown kind, which no reader notices
  // itself.
  const char* error_ = nullptr;
};

}  // namespace

// A decoder serves one call, since decode() uses up its columns.
std::expected<Update, Error> decode_update(ByteView bytes) { return UpdateDecoder(bytes).decode(); }

}  // namespace quorvel::crdt
