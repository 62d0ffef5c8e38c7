// Runs commands through the registry against a data folder, without a window: one JSON object
// per input line, {"command": name, "args": value}, and one JSON object per output line,
// {"ok": value} or {"error": text, "rejected": true|false}. Events go out as {"event", "payload"}.
#include <iostream>
#include <mutex>
#include <string>

#include "commands/command_table.hpp"
#include "ipc/registry.hpp"
#include "json_depth.hpp"
#include "tool_app.hpp"
#include "vault/app_state.hpp"

using nlohmann::json;

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--commands") {
    for (const auto& row : quorvel::commands::command_table()) std::cout << row.name << '\n';
    return 0;
  }
  if (argc != 2) {
    std::cerr << "usage: quorvel_driver <data-folder> | --commands\n";
    return 2;
  }
  // Keeps each output line whole should an event be emitted on another thread while a reply is
  // being printed.
  std::mutex output;
  auto print = [&](const json& line) {
    std::lock_guard lock(output);
    std::cout << quorvel::ipc::json_text(line) << '\n' << std::flush;
  };
  // The sink refers to `print` and, through it, to `output`, so both must be declared before the
  // app and outlive it.
  quorvel::tools::ToolApp app(argv[1], [&](std::string_view event, const json& payload) {
    print({{"event", event}, {"payload", payload}});
  });
  quorvel::vault::AppState state;
  quorvel::ipc::Registry registry(quorvel::commands::command_table(), {state, app});

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    // Works on the raw text: 256 brackets open at once still pass, the 257th gets the line
    // refused.
    if (quorvel::tools::nested_deeper_than(line, quorvel::tools::kMaxJsonDepth)) {
      print({{"error", "driver: request nested too deeply (at most " + std::to_string(quorvel::tools::kMaxJsonDepth) +
                           " levels)"},
             {"rejected", true}});
      continue;
    }
    // With exceptions turned off, a syntax error yields a discarded value, which the next check
    // catches, so one bad line does not end the loop.
    json request = json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("command") ||
        !request["command"].is_string()) {
      print({{"error", "driver: each line must be {\"command\": name, \"args\": value}"}, {"rejected", true}});
      continue;
    }
    // A request without "args" passes JSON null to the command.
    json args = request.value("args", json());
    auto reply = registry.call(request["command"].get<std::string>(), quorvel::ipc::Payload::of(args));
    // Parsed again so that the reply is nested as a value, not printed as an escaped string. This
    // parse throws on bad text, so the registry must answer with valid JSON for errors as well.
    json value = json::parse(reply.json);
    if (reply.status == quorvel::ipc::Reply::Status::Ok) {
      print({{"ok", value}});
    } else {
      // Any status other than Ok is printed as an error; "rejected" is true for Status::Rejected
      // alone.
      print({{"error", value}, {"rejected", reply.status == quorvel::ipc::Reply::Status::Rejected}});
    }
  }
  return 0;
}
