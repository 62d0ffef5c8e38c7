// The test bridge: the page's files and the command registry over HTTP on 127.0.0.1, so
// end-to-end tests drive the real page against the real core in a browser. Never installed.
//
//   quorvel_bridge <data-folder> [port]
//
// Prints "http://127.0.0.1:<port>/?token=<token>" as its first line. Every command, host call,
// event stream and test hook must carry the token (header X-Quorvel-Token, or ?token= for the
// event stream); requests naming another host are refused, so no other site can reach it.
#include <httplib.h>

#include <condition_variable>
#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>

#include "app/page_files.hpp"
#include "common/random.hpp"
#include "commands/command_table.hpp"
#include "ipc/dispatcher.hpp"
#include "json_depth.hpp"
#include "save_failure_switch.hpp"
#include "tool_app.hpp"
#include "vault/app_state.hpp"

using nlohmann::json;

namespace {

// Attachments arrive whole, as Base64 inside one save_attachment request, so the cap sits well
// above the largest of them.
constexpr std::uint64_t kMaxBodyBytes = 128u << 20;

// Events for every open stream; each stream reads from where it joined.
class EventHub {
 public:
  void publish(std::string_view name, const json& payload) {
    std::string frame = "data: " + quorvel::ipc::json_text(json{{"name", name}, {"payload", payload}}) + "\n\n";
    {
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(frame));
    }
    changed_.notify_all();
  }
  std::size_t position() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  // Waits a little for frames past `from`; returns them and moves `from` on.
  std::string next(std::size_t& from) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(500), [&] { return stopping_ || frames_.size() > from; });
    std::string out;
    for (; from < frames_.size(); ++from) out += frames_[from];
    return out;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> frames_;
  bool stopping_ = false;
};

std::string hex_token() {
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (std::uint8_t byte : quorvel::random_bytes(24)) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

void reply_json(httplib::Response& response, int status, const std::string& json_text) {
  response.status = status;
  response.set_header("Cache-Control", "no-store");
  // Spelled with its charset so that the HTTP library does not compress replies on the fly:
  // at brotli's slowest setting a 1 MB note took over a second to reach the page.
  response.set_content(json_text, "application/json; charset=utf-8");
}

// The end-to-end tests point the background web sync at their stand-in of the web service and
// shorten the timer's second (QUORVEL_BRIDGE_WEB_SERVICE, QUORVEL_BRIDGE_TIMER_SECOND_MS); the
// application itself has no such switch.
quorvel::sync::AutoSyncSettings auto_sync_settings() {
  quorvel::sync::AutoSyncSettings settings;
  if (const char* url = std::getenv("QUORVEL_BRIDGE_WEB_SERVICE"); url != nullptr && *url != '\0') {
    settings.web_service_url = url;
  }
  if (const char* ms = std::getenv("QUORVEL_BRIDGE_TIMER_SECOND_MS"); ms != nullptr && std::atoi(ms) > 0) {
    settings.interval_unit = std::chrono::milliseconds(std::atoi(ms));
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: quorvel_bridge <data-folder> [port]\n";
    return 2;
  }
  // Termination is taken by one thread of our own, so stopping may lock and join.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  EventHub events;
  quorvel::tools::ToolApp app(argv[1], [&](std::string_view name, const json& payload) { events.publish(name, payload); });
  quorvel::vault::AppState state;
  auto commands = quorvel::commands::command_table(auto_sync_settings());
  commands.push_back(quorvel::tools::save_failure_switch());
  quorvel::ipc::Registry registry(std::move(commands), {state, app});
  quorvel::ipc::Dispatcher dispatcher(registry);

  const std::string token = hex_token();
  httplib::Server server;
  int port = argc == 3 ? std::atoi(argv[2]) : 0;
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "quorvel_bridge: cannot listen on 127.0.0.1\n";
    return 1;
  }
  const std::string host = "127.0.0.1:" + std::to_string(port);

  auto allowed = [&](const httplib::Request& request, bool token_in_query) {
    if (request.get_header_value("Host") != host) return false;
    std::string given = token_in_query ? request.get_param_value("token") : request.get_header_value("X-Quorvel-Token");
    return same_text(given, token);
  };
  auto refuse = [](httplib::Response& response) { reply_json(response, 403, R"("forbidden")"); };

  // Everything posted needs the token and a length within the cap. Both are read from the headers
  // before any of the body is, so a stranger cannot make the bridge take in a body at all.
  server.set_payload_max_length(kMaxBodyBytes);
  // One request per connection: a refused body stays unread, and the library, keeping the
  // connection open, would read it as the next request line, all of it, into memory.
  server.set_keep_alive_max_count(1);
  // Without it the reply's header and body go out as two small segments, and the second waits
  // for the client's delayed acknowledgement: tens of milliseconds on every command.
  server.set_tcp_nodelay(true);
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    using Outcome = httplib::Server::HandlerResponse;
    if (request.method != "POST") return Outcome::Unhandled;
    if (!allowed(request, false)) {
      refuse(response);
    } else if (!request.has_header("Content-Length") || request.has_header("Transfer-Encoding")) {
      // A body without a length up front could only be measured by reading it.
      reply_json(response, 411, R"("bridge: a body needs a Content-Length")");
    } else if (request.get_header_value<std::uint64_t>("Content-Length") > kMaxBodyBytes) {
      reply_json(response, 413, R"json("bridge: body too large (at most 128 MiB)")json");
    } else {
      return Outcome::Unhandled;
    }
    return Outcome::Handled;
  });

  // The page's files carry no data of their own; the page itself is opened with the token.
  server.Get(R"(/([A-Za-z0-9_-]+\.[a-z0-9]+)?)", [&](const httplib::Request& request, httplib::Response& response) {
    bool page = request.path == "/" || request.path == "/index.html";
    if (request.get_header_value("Host") != host || (page && !allowed(request, true))) return refuse(response);
    const quorvel::app::PageFile* file = quorvel::app::find_page_file(request.path);
    if (file == nullptr) return reply_json(response, 404, R"("not found")");
    response.set_header("Cache-Control", "no-store");
    // The HTTP library compresses text types on the fly at brotli's slowest setting, which took
    // seconds for the page script; this spelling of the script's type is left uncompressed.
    std::string type(quorvel::app::mime_type(file->path));
    if (type.starts_with("text/javascript")) type = "application/javascript; charset=utf-8";
    response.set_content(std::string(file->bytes), type.c_str());
  });

  server.Post(R"(/ipc/host/([A-Za-z0-9_]+))", [&](const httplib::Request& request, httplib::Response& response) {
    if (!allowed(request, false)) return refuse(response);
    std::string name = request.matches[1];
    if (name == "start_drag" || name == "toggle_maximize" || name == "open_folder_dialog" || name == "save_file_dialog") {
      return reply_json(response, 200, "null");
    }
    // No one answers a message box here: a question counts as accepted. Tests that need
    // another answer or the question's text intercept the request in the browser.
    if (name == "message_dialog") {
      auto args = nlohmann::json::parse(request.body, nullptr, false);
      bool question = args.is_object() && args.value("kind", std::string()) == "confirm";
      return reply_json(response, 200, question ? "true" : "null");
    }
    reply_json(response, 400, quorvel::ipc::json_text(quorvel::ipc::IpcError::not_found("host/" + name).message()));
  });

  server.Post(R"(/ipc/([^/]*))", [&](const httplib::Request& request, httplib::Response& response) {
    if (!allowed(request, false)) return refuse(response);
    std::promise<quorvel::ipc::Reply> promised;
    auto reply = promised.get_future();
    dispatcher.submit(httplib::detail::decode_url(request.matches[1], false), quorvel::ipc::Payload::from_body(request.body),
                      [&promised](quorvel::ipc::Reply done) { promised.set_value(std::move(done)); });
    quorvel::ipc::Reply got = reply.get();
    reply_json(response, got.http_status(), got.json);
  });

  server.Get("/events", [&](const httplib::Request& request, httplib::Response& response) {
    if (!allowed(request, true)) return refuse(response);
    response.set_header("Cache-Control", "no-store");
    auto from = std::make_shared<std::size_t>(events.position());
    response.set_chunked_content_provider("text/event-stream", [&events, from](std::size_t, httplib::DataSink& sink) {
      if (events.stopping()) return false;
      std::string frames = events.next(*from);
      // A comment line keeps the stream open and lets a closed client be noticed.
      if (frames.empty()) frames = ":\n\n";
      return sink.write(frames.data(), frames.size());
    });
  });

  server.Post("/test/emit", [&](const httplib::Request& request, httplib::Response& response) {
    if (!allowed(request, false)) return refuse(response);
    if (quorvel::tools::nested_deeper_than(request.body, quorvel::tools::kMaxJsonDepth)) {
      return reply_json(response, 400,
                        quorvel::ipc::json_text("bridge: body nested too deeply (at most " +
                                                std::to_string(quorvel::tools::kMaxJsonDepth) + " levels)"));
    }
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
      return reply_json(response, 400, R"("expected {name, payload}")");
    }
    events.publish(body["name"].get<std::string>(), body.value("payload", json()));
    reply_json(response, 200, "null");
  });

  std::thread stopper([&] {
    int received = 0;
    sigwait(&stop_signals, &received);
    events.stop();
    server.stop();
  });
  stopper.detach();
  std::cout << "http://" << host << "/?token=" << token << std::endl;
  server.listen_after_bind();
  events.stop();
  return 0;
}
