#include "app/shell.hpp"
#include "ipc/reply.hpp"

namespace quorvel::app {
namespace {

struct Emission {
  Shell* shell;
  std::string script;
};

}  // namespace

std::optional<std::filesystem::path> ShellHandle::data_dir() const { return platform::data_dir(shell_.folders); }

std::filesystem::path ShellHandle::log_dir() const { return platform::log_dir(shell_.folders); }

void ShellHandle::emit(std::string_view event, const nlohmann::json& payload) {
  emit_on_main_thread(shell_, std::string(event), ipc::json_text(payload));
}

// Safe from any thread: the page is only touched on the main thread.
void emit_on_main_thread(Shell& shell, const std::string& event, const std::string& payload_json) {
  std::string script =
      "window.__quorvelEvents && window.__quorvelEvents.dispatch(" + ipc::json_text(event) + ", " + payload_json + ");";
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* emission = static_cast<Emission*>(data);
        if (emission->shell->view != nullptr) {
          webkit_web_view_evaluate_javascript(emission->shell->view, emission->script.c_str(),
                                              static_cast<gssize>(emission->script.size()), nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
        }
        delete emission;
        return G_SOURCE_REMOVE;
      },
      new Emission{&shell, std::move(script)});
}

}  // namespace quorvel::app
