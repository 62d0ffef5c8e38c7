/*
 * Answers requests on the page's own scheme from files held in memory. Registration ties a scheme
 * to a handler on the shell's web context; each page request then goes through an origin check and
 * the file lookup, and found and missing files leave through the same response builder. The Shell
 * travels as a bare pointer, so it must outlive the context.
 */
#include "app/page_files.hpp"
#include "app/shell.hpp"

namespace quorvel::app {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* mime, std::string_view bytes) {
  // With no free function the stream only borrows the bytes, and WebKit may read them after this
  // call returns: pass data that stays in place, as the literal "not found" does.
  GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes the headers over, so they are not freed below with the response and the
  // stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  std::string origin = shell.config.page_origin() + "/";
  // The slash that ends the origin keeps out an address whose host merely begins like ours.
  const PageFile* file = uri.starts_with(origin) ? find_page_file(webkit_uri_scheme_request_get_path(request)) : nullptr;
  if (file == nullptr) {
    respond(request, 404, "text/plain; charset=utf-8", "not found");
    return;
  }
  // The bytes live in the binary for the life of the process, so the stream can borrow them.
  respond(request, 200, std::string(mime_type(file->path)).c_str(), file->bytes);
}

}  // namespace

void register_secure_scheme(Shell& shell, const std::string& scheme, WebKitURISchemeRequestCallback handler) {
  webkit_web_context_register_uri_scheme(shell.context, scheme.c_str(), handler, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void register_page_scheme(Shell& shell) { register_secure_scheme(shell, shell.config.page_scheme, on_page_request); }

}  // namespace quorvel::app
