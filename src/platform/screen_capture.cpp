/*
 * Lets the user pick a screen region with an external program and returns the image it wrote.
 * `find_screenshot_tool` chooses the program and its leading arguments; `capture_region` appends
 * an output path, runs it through `env` and reads the file back. The outcome is judged by the file
 * first and the exit status second.
 */
#include "platform/screen_capture.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/process.hpp"
#include "common/text.hpp"
#include "common/uuid.hpp"

namespace quorvel::platform {

// gnome-screenshot is preferred over maim when both are on PATH. "-f" takes the file name that
// follows it, so it has to stay the last argument.
std::optional<ScreenshotTool> find_screenshot_tool() {
  if (auto program = find_on_path({"gnome-screenshot"})) return ScreenshotTool{*program, {"-a", "-f"}};
  if (auto program = find_on_path({"maim"})) return ScreenshotTool{*program, {"-s"}};
  return std::nullopt;
}

std::expected<std::optional<std::string>, std::string> capture_region(Env& env,
                                                                      const std::optional<ScreenshotTool>& tool) {
  if (!tool) {
    return std::unexpected("screenshot could not start: no region-capture program (gnome-screenshot or maim) found");
  }
  // The shot lives in a private folder that disappears with this call, whatever happens.
  auto folder = env.private_dir("quorvel-shot-");
  // The handle must live to the end of the function, because the image is read from this folder.
  if (!folder) return std::unexpected("screenshot could not start: " + folder.error());
  const auto path = folder->path() / fmt::format("quorvel-shot-{}.png", new_uuid());

  auto arguments = tool->arguments;
  arguments.push_back(path.string());
  auto run = env.run_program(tool->program, arguments, {});
  if (!run) return std::unexpected("screenshot could not start: " + run.error());

  std::error_code ec;
  // This comes before the exit status because a cancelled capture may also exit with an error.
  // Without a file, the result is "no image" whatever the status.
  if (!std::filesystem::exists(path, ec)) return std::optional<std::string>{};
  // An empty `exit_code`, as after a signal, also compares unequal to 0 and so lands here.
  if (run->exit_code != 0) {
    const std::string how = run->exit_code     ? fmt::format("exit status {}", *run->exit_code)
                            : run->stop_signal ? fmt::format("stopped by signal {}", *run->stop_signal)
                                               : std::string("ended abnormally");
    // The program's own message is decoded leniently and added only if something is left after
    // trimming.
    const std::string complaint(trim_white_space(utf8_lossy(run->standard_error)));
    std::string text = fmt::format("screenshot failed ({})", how);
    if (!complaint.empty()) text += ": " + complaint;
    return std::unexpected(text);
  }
  std::ifstream in(path, std::ios::binary);
  std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that could not be opened has failbit set without eofbit, which is the case this turns
  // into an error.
  if (!in.good() && !in.eof()) return std::unexpected("read shot: " + std::generic_category().message(errno));
  return std::optional<std::string>(std::move(image));
}

}  // namespace quorvel::platform
