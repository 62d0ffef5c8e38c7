#pragma once

#include <span>
#include <string_view>

namespace quorvel::app {

// One of the page's files as carried in the binary.
struct PageFile {
  std::string_view path;  // "/index.html", "/app.js", "/app.css"
  std::string_view bytes;
};

// The media type a page file is served with, by its extension.
std::string_view mime_type(std::string_view path);

// Defined by the page library the program links (see cmake/quorvel_page.cmake).
std::span<const PageFile> page_files();

// The file served for a request path; "/" is the page itself.
const PageFile* find_page_file(std::string_view path);

}  // namespace quorvel::app
