/*
 * Encodes values and error texts as compact JSON and gives each reply status its HTTP code.
 */
#include "ipc/reply.hpp"

namespace quorvel::ipc {

std::string json_text(const nlohmann::json& value) {
  // An indent of -1 puts everything on one line, and false keeps non-ASCII characters as UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Wrapped in a json value explicitly, as passing the text itself would call this overload again.
std::string json_text(const std::string& text) { return json_text(nlohmann::json(text)); }

Reply Reply::ok(const nlohmann::ordered_json& value) { return {Status::Ok, json_text(value)}; }
Reply Reply::rejected(const std::string& text) { return {Status::Rejected, json_text(text)}; }
Reply Reply::failed(const std::string& text) { return {Status::Failed, json_text(text)}; }

int Reply::http_status() const {
  switch (status) {
    case Status::Ok:
      return 200;
    case Status::Rejected:
      return 400;
    case Status::Failed:
      return 500;
  }
  return 500;
}

}  // namespace quorvel::ipc
