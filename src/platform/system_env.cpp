/*
 * Adapts the environment interface to the real machine by forwarding each call to one function
 * elsewhere and returning that function's result or error as it comes. The class keeps no state of
 * its own between calls.
 */
#include "platform/system_env.hpp"

#include "common/process.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"
#include "platform/folder_watch.hpp"
#include "platform/opener.hpp"
#include "platform/screen_capture.hpp"

namespace quorvel::platform {

// The namespace is spelled out because a plain now_ms() would find this method and call itself
// without end.
std::int64_t SystemEnv::now_ms() { return quorvel::now_ms(); }

std::expected<void, std::string> SystemEnv::open(const std::string& target) { return open_with_system(target); }

std::expected<HttpReply, HttpError> SystemEnv::http(const HttpRequest& request, std::stop_token stop) {
  return net::send(request, std::move(stop));
}

std::expected<std::unique_ptr<FolderWatch>, std::string> SystemEnv::watch_folder(const std::filesystem::path& folder,
                                                                                FolderChangeHandler on_change) {
  // Inside the class the bare name means the method, so the qualifier is what reaches the free
  // function.
  return platform::watch_folder(folder, std::move(on_change));
}

std::expected<PrivateDir, std::string> SystemEnv::private_dir(const std::string& prefix) {
  return PrivateDir::create(prefix);
}

std::expected<ProcessOutput, std::string> SystemEnv::run_program(const std::string& program,
                                                                 const std::vector<std::string>& arguments,
                                                                 const std::vector<int>& handed_over) {
  return run_and_wait(program, arguments, handed_over);
}

std::expected<std::optional<std::string>, std::string> SystemEnv::capture_screen_region() {
  // The tool is looked up anew on every call, and this environment is handed along with it.
  return capture_region(*this, find_screenshot_tool());
}

}  // namespace quorvel::platform
