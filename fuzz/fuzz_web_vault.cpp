// libFuzzer target: any bytes as a reply of the web service, read as the pull reply, the vault
// text and a note plaintext. Each read gives a record or a message; a message is valid UTF-8, so
// that it can travel to the page inside a JSON reply.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "sync/web/records.hpp"

namespace {

void readable(const std::string& message) {
  try {
    (void)nlohmann::json(message).dump();
  } catch (...) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace quorvel::sync;
  if (auto reply = read_pull_response(std::string(text)); !reply) readable(reply.error());
  if (auto blob = read_vault_blob(text); !blob) readable(blob.error());
  if (auto plain = read_note_plaintext(text); !plain) readable(plain.error());
  return 0;
}
