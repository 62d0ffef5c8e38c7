// libFuzzer target: whatever update we accept, writing it back and reading it again reaches a fixed
// point. The first round trip may still move content (yjs moves an emoji the same way on the same
// input), so the check is that a second one changes nothing.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "crdt/document.hpp"
#include "crdt/update.hpp"

namespace {

using quorvel::Bytes;
using namespace quorvel::crdt;

// The text of a fresh document that applied `bytes` completely, or nothing.
std::optional<std::u16string> read_back(const Bytes& bytes, std::uint64_t client, Bytes& state) {
  auto update = decode_update(bytes);
  if (!update) return std::nullopt;
  Document document(client);
  if (!document.apply(std::move(*update)) || document.has_pending()) return std::nullopt;
  state = document.encode_state_as_update();
  return document.text("body");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes first;
  if (!read_back(Bytes(data, data + size), 7, first)) return 0;
  // Our own encoding of a complete document must always read back completely.
  Bytes second;
  auto once = read_back(first, 8, second);
  if (!once) std::abort();
  Bytes third;
  auto twice = read_back(second, 9, third);
  if (!twice || *twice != *once) std::abort();
  return 0;
}
