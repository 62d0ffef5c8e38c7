#include <string>
#include <string_view>

#include "app/growing_stream.hpp"
#include "app/main_thread.hpp"
#include "app/shell.hpp"
#include "common/bytes.hpp"
#include "ipc/heap.hpp"
#include "ipc/secret_args.hpp"

namespace quorvel::app {
namespace {

struct BodyRead {
  Shell* shell;
  WebKitURISchemeRequest* request;  // host calls: one reference held until the reply is sent
  std::string host_call;            // empty for a command
  std::shared_ptr<ArrivingCommand> command;
  GOutputStream* sink;
};

void finish_plain(WebKitURISchemeRequest* request, const Shell& shell, int status) {
  finish_json(request, shell, status, "");
}

// A reply sent in parts: the response starts with the first part, and the rest follows into the
// same body as the command writes it. Touched only on the commands thread.
struct PartedReply {
  GInputStream* body = nullptr;  // from the first part on; one reference held until the end
};

void send_part(Shell& shell, WebKitURISchemeRequest* request, PartedReply& parted, std::string part) {
  if (parted.body == nullptr) {
    parted.body = growing_stream_new();
    g_object_ref(request);
    run_on_main_thread([&shell, request, body = G_INPUT_STREAM(g_object_ref(parted.body))] {
      respond(request, shell, 200, body, -1);
      g_object_unref(body);
      g_object_unref(request);
    });
  }
  growing_stream_append(parted.body, std::move(part));
}

void deliver_reply(Shell& shell, WebKitURISchemeRequest* request, PartedReply& parted, ipc::Reply reply) {
  if (parted.body != nullptr) {
    // The status went out with the first part: a failure now can only break the body off.
    const bool finished = reply.status == ipc::Reply::Status::Ok;
    if (finished) growing_stream_append(parted.body, std::move(reply.json));
    growing_stream_end(parted.body, finished);
    g_object_unref(parted.body);
    parted.body = nullptr;
    run_on_main_thread([request] { g_object_unref(request); });
    return;
  }
  run_on_main_thread([&shell, request, reply = std::move(reply)]() mutable {
    finish_json(request, shell, reply.http_status(), std::move(reply.json));
    g_object_unref(request);
  });
}

// Hands every command at the head of the line whose body is complete to the dispatcher.
void submit_ready_commands(Shell& shell) {
  while (!shell.arriving.empty() && shell.arriving.front()->body) {
    std::shared_ptr<ArrivingCommand> command = std::move(shell.arriving.front());
    shell.arriving.pop_front();
    WebKitURISchemeRequest* request = command->request;
    ipc::Payload payload;
    if (shell.dispatcher->secret(command->name)) {
      payload = ipc::secret_payload_from_body(*command->body);
      wipe(command->body->data(), command->body->size());
    } else {
      payload = ipc::Payload::from_body(*command->body);
    }
    auto parted = std::make_shared<PartedReply>();
    shell.dispatcher->submit(
        command->name, std::move(payload),
        [&shell, request, parted](ipc::Reply reply) { deliver_reply(shell, request, *parted, std::move(reply)); },
        [&shell, request, parted](std::string part) { send_part(shell, request, *parted, std::move(part)); });
  }
}

void on_body_read(GObject*, GAsyncResult* result, gpointer data) {
  auto* read = static_cast<BodyRead*>(data);
  GError* error = nullptr;
  g_output_stream_splice_finish(read->sink, result, &error);
  std::string body;
  if (error == nullptr) {
    auto* memory = G_MEMORY_OUTPUT_STREAM(read->sink);
    body.assign(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                g_memory_output_stream_get_data_size(memory));
    // The stream's buffer is freed with it; a secret must not stay behind in it.
    if (read->command && read->shell->dispatcher->secret(read->command->name)) {
      wipe(g_memory_output_stream_get_data(memory), g_memory_output_stream_get_data_size(memory));
    }
  }
  // A body that cannot be read whole is not guessed at: it reads as raw bytes, never as JSON.
  if (error != nullptr) body = "\x01";
  g_clear_error(&error);
  g_object_unref(read->sink);

  Shell& shell = *read->shell;
  if (read->command) {
    read->command->body = std::move(body);
    submit_ready_commands(shell);
  } else {
    handle_host_call(shell, read->request, read->host_call, body);
    g_object_unref(read->request);
  }
  delete read;
}

// Only our own view, on our own origin, may call; only POST carries a command.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (webkit_uri_scheme_request_get_web_view(request) != shell.view || origin == nullptr ||
      shell.config.page_origin() != origin) {
    finish_plain(request, shell, 403);
    return;
  }
  std::string_view method = webkit_uri_scheme_request_get_http_method(request);
  if (method == "OPTIONS") {
    finish_plain(request, shell, 204);
    return;
  }
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string prefix = shell.config.ipc_origin() + "/";
  if (method != "POST" || !uri.starts_with(prefix)) {
    finish_plain(request, shell, method != "POST" ? 405 : 404);
    return;
  }
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::string name = path.starts_with("/") ? path.substr(1) : path;
  // A command name travels percent-encoded in the path; the registry compares raw bytes.
  if (char* decoded = g_uri_unescape_string(name.c_str(), nullptr)) {
    name = decoded;
    g_free(decoded);
  }

  g_object_ref(request);
  auto* read = new BodyRead{&shell, request, {}, nullptr, g_memory_output_stream_new_resizable()};
  if (name.starts_with("host/")) {
    read->host_call = name.substr(5);
  } else {
    read->command = std::make_shared<ArrivingCommand>(ArrivingCommand{request, std::move(name), std::nullopt});
    shell.arriving.push_back(read->command);
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    body = g_memory_input_stream_new();
  } else {
    g_object_ref(body);
  }
  g_output_stream_splice_async(read->sink, body,
                               static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                               G_PRIORITY_DEFAULT, nullptr, on_body_read, read);
  g_object_unref(body);
}

}  // namespace

void finish_json(WebKitURISchemeRequest* request, const Shell& shell, int status, std::string json) {
  auto* held = new std::string(std::move(json));
  const std::size_t size = held->size();
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), size, [](gpointer text) {
    auto* reply = static_cast<std::string*>(text);
    const std::size_t length = reply->size();
    delete reply;
    ipc::release_freed_heap(length);
  }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  respond(request, shell, status, stream, static_cast<gint64>(size));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void respond(WebKitURISchemeRequest* request, const Shell& shell, int status, GInputStream* stream, gint64 size) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page cannot read the type, nor the reply at all, without these entries.
  soup_message_headers_append(headers, "Content-Type", "application/json");
  // A reply sent whole states its size, so the page can take a short one in a single read.
  if (size >= 0) soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", shell.config.page_origin().c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void register_ipc_scheme(Shell& shell) { register_secure_scheme(shell, shell.config.ipc_scheme, on_ipc_request); }

}  // namespace quorvel::app
