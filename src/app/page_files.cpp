/*
 * Looks a request path up by exact match among the files linked into the program; an empty path or
 * "/" becomes "/index.html", and an unknown path gives null.
 */
#include "app/page_files.hpp"

namespace quorvel::app {

std::string_view mime_type(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

const PageFile* find_page_file(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const PageFile& file : page_files()) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

}  // namespace quorvel::app
