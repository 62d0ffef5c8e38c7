// libFuzzer target: whatever update we accept, we must write back and read again to the same text.
#include <cstdint>
#include <cstdlib>

#include "crdt/document.hpp"
#include "crdt/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::crdt;
  auto update = decode_update({data, size});
  if (!update) return 0;
  Document document(7);
  if (!document.apply(std::move(*update)) || document.has_pending()) return 0;
  const auto text = document.text("body");
  auto again = decode_update(document.encode_state_as_update());
  if (!again) std::abort();
  Document second(8);
  if (!second.apply(std::move(*again)) || second.has_pending() || second.text("body") != text) std::abort();
  return 0;
}
