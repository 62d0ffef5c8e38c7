/*
 * Gives commands their access to the application: folders worked out from the shell's environment,
 * and events for the page. An event becomes a line of script that is handed to the main thread and
 * evaluated in the view there.
 */
#include "app/main_thread.hpp"
#include "app/shell.hpp"
#include "ipc/reply.hpp"

namespace quorvel::app {

std::optional<std::filesystem::path> ShellHandle::data_dir() const { return platform::data_dir(shell_.folders); }

std::filesystem::path ShellHandle::log_dir() const { return platform::log_dir(shell_.folders); }

void ShellHandle::emit(std::string_view event, const nlohmann::json& payload) {
  emit_on_main_thread(shell_, std::string(event), ipc::json_text(payload));
}

// Safe from any thread: the page is only touched on the main thread.
void emit_on_main_thread(Shell& shell, const std::string& event, const std::string& payload_json) {
  // The name is quoted as JSON here, but the payload is pasted in as it is and must already be
  // JSON: "tray:lock" with a null payload ends in dispatch("tray:lock", null).
  std::string script =
      "window.__quorvelEvents && window.__quorvelEvents.dispatch(" + ipc::json_text(event) + ", " + payload_json + ");";
  run_on_main_thread([&shell, script = std::move(script)] {
    if (shell.view == nullptr) return;
    webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace quorvel::app
