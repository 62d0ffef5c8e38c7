#include "ipc/secret_args.hpp"

#include <vector>

namespace quorvel::ipc {
namespace {

using nlohmann::json;

// The library's own tree builder, handed each string in the lexer's buffer; the buffer is
// overwritten once the tree holds its copy, before the next token reuses or frees it.
class WipingBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
 public:
  explicit WipingBuilder(json& tree) : json_sax_dom_parser(tree, false) {}

  bool string(std::string& text) {
    bool kept = json_sax_dom_parser::string(text);
    wipe(text.data(), text.size());
    return kept;
  }
  bool key(std::string& text) {
    bool kept = json_sax_dom_parser::key(text);
    wipe(text.data(), text.size());
    return kept;
  }
};

}  // namespace

Payload secret_payload_from_body(std::string_view body) {
  if (body.empty()) return {};
  json value;
  WipingBuilder builder(value);
  if (!json::sax_parse(body, &builder) || builder.is_errored()) {
    wipe_strings(value);
    return {Payload::Form::Bytes, {}};
  }
  return {Payload::Form::Json, std::move(value)};
}

// Walks with a list of its own rather than recursing: a payload may nest deeply.
void wipe_strings(json& value) {
  std::vector<json*> pending{&value};
  while (!pending.empty()) {
    json* at = pending.back();
    pending.pop_back();
    if (at->is_string()) {
      wipe_value(at->get_ref<std::string&>());
    } else if (at->is_structured()) {
      for (auto& item : *at) pending.push_back(&item);
    }
  }
}

void wipe_payload(Payload& payload) { wipe_strings(payload.value); }

}  // namespace quorvel::ipc
