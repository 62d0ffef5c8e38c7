#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "common/private_dir.hpp"

namespace quorvel {

using HttpHeader = std::pair<std::string, std::string>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http or https only
  std::vector<HttpHeader> headers;
  std::string body;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds timeout{60'000};  // the whole exchange, body included
  std::size_t max_reply_bytes = 32 * 1024 * 1024;
  // Redirects followed, each only to the same host over http or https; 0 returns the redirect.
  int max_redirects = 0;
};

struct HttpReply {
  long status = 0;
  std::vector<HttpHeader> headers;  // names in lower case, in the order received
  std::string body;                 // decompressed when the server sent gzip
};

struct HttpError {
  enum class Kind { RefusedScheme, RefusedHeader, Timeout, TooLarge, Cancelled, Redirect, Transport };
  Kind kind;
  std::string detail;  // the transport's own text; empty for the others

  std::string message() const;
};

// How a started program ended and what it wrote.
struct ProcessOutput {
  std::optional<int> exit_code;    // none when a signal ended the program
  std::optional<int> stop_signal;  // the signal that ended it, if one did
  std::string standard_output;
  std::string standard_error;
};

// One set of file changes below a watched folder. `overflowed` means the system dropped changes
// and any file may have changed; `paths` is then empty.
struct FolderChange {
  std::vector<std::filesystem::path> paths;
  bool overflowed = false;
};

using FolderChangeHandler = std::function<void(const FolderChange&)>;

// Watching stops, and the handler is never called again, once the object is destroyed.
class FolderWatch {
 public:
  virtual ~FolderWatch() = default;
};

// Everything the core asks of the operating system beyond plain files. The application has one
// real Env; tests hand in fakes they can drive.
class Env {
 public:
  virtual ~Env() = default;

  // Wall-clock milliseconds since the Unix epoch.
  virtual std::int64_t now_ms() = 0;

  // Hands a folder or an address to the desktop's default program without waiting for it; the
  // error is the system's text when that program could not be started.
  virtual std::expected<void, std::string> open(const std::string& target) = 0;

  // One HTTP exchange; a stop request ends it early with Cancelled.
  virtual std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) = 0;

  // Reports changes anywhere below `folder`, sub-folders made later included, on a thread of the
  // watch's own.
  virtual std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folder(const std::filesystem::path& folder,
                                                                               FolderChangeHandler on_change) = 0;

  // A fresh folder only this user can enter, removed with its contents when the object dies.
  virtual std::expected<PrivateDir, std::string> private_dir(const std::string& prefix) = 0;

  // Runs `program` (looked up on PATH) with these arguments, without a shell, waits for it and
  // collects both output streams. `handed_over` are descriptors of ours that the program inherits
  // under the same numbers (it opens them as /proc/self/fd/N); every other one stays ours. The
  // error is the system's text when the program could not be started.
  virtual std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                                const std::vector<std::string>& arguments,
                                                                const std::vector<int>& handed_over) = 0;

  // Lets the user pick a region of the screen and returns it as PNG bytes; none when the user
  // cancelled. The error is the whole text to show ("screenshot could not start: …",
  // "screenshot failed (…)", "read shot: …").
  virtual std::expected<std::optional<std::string>, std::string> capture_screen_region() = 0;
};

}  // namespace quorvel
