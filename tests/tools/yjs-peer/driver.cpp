// Our side of the yjs peer tests: one JSON request per line on stdin, one JSON reply per line.
// Bytes and texts travel as hex (texts as their UTF-8 bytes) so no JSON string escaping can
// change them on the way.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crdt/document.hpp"
#include "crdt/update.hpp"
#include "crdt/utf.hpp"
#include "notes/doc.hpp"
#include "support/hex.hpp"

namespace {

using nlohmann::json;
using quorvel::Bytes;
using quorvel::test::from_hex;
using quorvel::test::to_hex;
namespace doc = quorvel::notes::doc;
namespace crdt = quorvel::crdt;

// A missing key or a value that is not a string throws here, and main turns that into an error
// reply. The bytes go on as they are, so a NUL or invalid UTF-8 in a body reaches the document
// code unchanged.
std::string text_of(const json& request, const char* key) {
  Bytes bytes = from_hex(request.at(key).get<std::string>());
  return {bytes.begin(), bytes.end()};
}

std::string hex_text(const std::string& text) { return to_hex(quorvel::as_bytes(text)); }

std::vector<Bytes> updates_of(const json& request) {
  std::vector<Bytes> updates;
  for (const auto& hex : request.at("updates")) updates.push_back(from_hex(hex.get<std::string>()));
  return updates;
}

std::uint64_t client_of(const json& request) { return request.at("client").get<std::uint64_t>(); }

json handle(const json& request) {
  const std::string op = request.at("op").get<std::string>();
  if (op == "new") {
    auto made = doc::detail::new_doc_with_body(text_of(request, "body"), client_of(request));
    // A new document has had one update, which is its whole state, so both keys carry the same
    // bytes.
    return {{"state", to_hex(made.state)}, {"first", to_hex(made.state)}, {"text", hex_text(made.text)}};
  }
  if (op == "replace") {
    auto replaced = doc::detail::replace_body(from_hex(request.at("state").get<std::string>()),
                                              text_of(request, "body"), client_of(request));
    // A failed operation is an ordinary reply with its own message; the "driver: " prefix is left
    // to exceptions caught in main.
    if (!replaced) return {{"error", replaced.error().message()}};
    return {{"state", to_hex(replaced->new_state)}, {"delta", to_hex(replaced->delta)}, {"text", hex_text(replaced->text)}};
  }
  if (op == "read") {
    auto text = doc::read_body(from_hex(request.at("state").get<std::string>()));
    if (!text) return {{"error", text.error().message()}};
    return {{"text", hex_text(*text)}};
  }
  if (op == "replay") {
    auto updates = updates_of(request);
    auto text = doc::replay_updates(updates);
    if (!text) return {{"error", text.error().message()}};
    return {{"text", hex_text(*text)}};
  }
  if (op == "apply") {
    // The library on its own: updates in the given order, each in its own transaction.
    crdt::Document document(request.value("client", std::uint64_t{1}));
    // The hex of the whole list is decoded before anything is applied. After that, the first
    // update that fails to decode or apply ends the request, and the document with the earlier
    // ones is dropped.
    for (const Bytes& bytes : updates_of(request)) {
      auto update = crdt::decode_update(bytes);
      if (!update) return {{"error", update.error().message()}};
      if (auto applied = document.apply(std::move(*update)); !applied) return {{"error", applied.error().message()}};
    }
    // Updates still waiting for others are reported as pending, not as an error, so a halfway
    // state can be compared too. The document's text is UTF-16 and becomes UTF-8 before it is put
    // in hex.
    return {{"text", hex_text(crdt::utf16_to_utf8(document.text("body")))},
            {"sv", to_hex(crdt::encode_state_vector(document.state_vector()))},
            {"pending", document.has_pending()},
            {"state", to_hex(document.encode_state_as_update())}};
  }
  return {{"error", "unknown op " + op}};
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    json reply;
    try {
      reply = handle(json::parse(line));
    } catch (const std::exception& e) {
      // Malformed JSON or a missing field costs only this request: it still gets its one reply
      // line, so replies stay in step with requests.
      reply = {{"error", std::string("driver: ") + e.what()}};
    }
    // Flushed line by line, because a peer that waits for this reply before it sends more would
    // hang on a buffered one.
    std::cout << reply.dump() << '\n' << std::flush;
  }
  return 0;
}
