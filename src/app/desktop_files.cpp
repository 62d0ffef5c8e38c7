// Files the desktop hands the window: dropped from a file manager (the web view gets only their
// file:// addresses, and keeps even those from the page) or an image copied to the clipboard. The shell reads them and gives the page
// their bytes, which then become sealed attachments as any dropped file does. The page never
// sees, and never puts into a note, a local path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/shell.hpp"
#include "common/base64.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

struct ReadFile {
  std::string name;
  std::string mime;
  std::vector<std::uint8_t> bytes;
};

// Only a regular file the user may read, opened once and checked on what was opened, so that a
// FIFO, a device or a file swapped in between is never read.
std::expected<ReadFile, std::string> read_local_file(const std::string& uri) {
  GError* error = nullptr;
  char* host = nullptr;
  char* path = g_filename_from_uri(uri.c_str(), &host, &error);
  g_clear_error(&error);
  bool local = path != nullptr && (host == nullptr || std::string_view(host) == "localhost");
  g_free(host);
  if (!local) {
    g_free(path);
    return std::unexpected("not a local file");
  }
  std::string file_path = path;
  g_free(path);

  int fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected("cannot be read");
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected("not a regular file");
  }
  ReadFile file;
  char* base = g_path_get_basename(file_path.c_str());
  file.name = base;
  g_free(base);
  file.bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::unexpected("cannot be read");
    }
    if (got == 0) break;
    file.bytes.insert(file.bytes.end(), chunk, chunk + got);
  }
  ::close(fd);
  gboolean uncertain = FALSE;
  char* type = g_content_type_guess(file.name.c_str(), file.bytes.data(), file.bytes.size(), &uncertain);
  char* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  file.mime = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return file;
}

json file_entry(const std::string& name, const std::string& mime, std::span<const std::uint8_t> bytes) {
  return {{"name", name},
          {"mime", mime},
          {"dataB64", base64_encode(bytes, Base64Alphabet::Standard, Base64Padding::Canonical)}};
}

struct DropJob {
  Shell* shell;
  WebKitURISchemeRequest* request;  // one reference held until the reply is sent
  std::vector<std::string> uris;
  std::string reply;
};

// Reading may take a while for large files: it runs on a worker, the reply on the main thread.
void read_dropped(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<DropJob*>(data);
  json files = json::array();
  json refused = json::array();
  for (const std::string& uri : job->uris) {
    auto file = read_local_file(uri);
    if (file) {
      files.push_back(file_entry(file->name, file->mime, file->bytes));
    } else {
      char* base = g_path_get_basename(uri.c_str());
      char* shown = g_uri_unescape_string(base, nullptr);
      refused.push_back({{"name", shown ? shown : base}, {"reason", file.error()}});
      g_free(shown);
      g_free(base);
    }
  }
  job->reply = json{{"files", std::move(files)}, {"refused", std::move(refused)}}.dump();
  g_task_return_boolean(task, TRUE);
}

void on_dropped_read(GObject*, GAsyncResult* result, gpointer data) {
  auto* job = static_cast<DropJob*>(data);
  g_task_propagate_boolean(G_TASK(result), nullptr);
  finish_json(job->request, *job->shell, 200, job->reply);
  g_object_unref(job->request);
  delete job;
}

struct ClipboardJob {
  Shell* shell;
  WebKitURISchemeRequest* request;
};

void on_clipboard_image(GtkClipboard*, GdkPixbuf* image, gpointer data) {
  auto* job = static_cast<ClipboardJob*>(data);
  json files = json::array();
  gchar* png = nullptr;
  gsize size = 0;
  if (image != nullptr && gdk_pixbuf_save_to_buffer(image, &png, &size, "png", nullptr, nullptr)) {
    files.push_back(file_entry("image.png", "image/png", {reinterpret_cast<std::uint8_t*>(png), size}));
    g_free(png);
  }
  finish_json(job->request, *job->shell, 200, json{{"files", std::move(files)}, {"refused", json::array()}}.dump());
  g_object_unref(job->request);
  delete job;
}

}  // namespace

// The web view hides a file manager's file:// addresses from the page (its drop shows the type but
// no data); the shell sees the drag's data first and keeps its local files' addresses for the
// page's request that follows the drop. Every drag over the window replaces them.
void watch_desktop_drops(Shell& shell) {
  g_signal_connect(shell.view, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                  gpointer user) {
                     auto& owner = *static_cast<Shell*>(user);
                     owner.dropped_uris.clear();
                     gchar** uris = gtk_selection_data_get_uris(data);
                     if (uris == nullptr) return;
                     for (gchar** uri = uris; *uri != nullptr; ++uri) {
                       if (g_str_has_prefix(*uri, "file://")) owner.dropped_uris.emplace_back(*uri);
                     }
                     g_strfreev(uris);
                   }),
                   &shell);
}

void read_dropped_files(Shell& shell, WebKitURISchemeRequest* request) {
  std::vector<std::string> uris = std::move(shell.dropped_uris);
  shell.dropped_uris.clear();
  g_object_ref(request);
  auto* job = new DropJob{&shell, request, std::move(uris), {}};
  GTask* task = g_task_new(nullptr, nullptr, on_dropped_read, job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, read_dropped);
  g_object_unref(task);
}

void read_clipboard_image(Shell& shell, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  gtk_clipboard_request_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_clipboard_image,
                              new ClipboardJob{&shell, request});
}

}  // namespace quorvel::app
