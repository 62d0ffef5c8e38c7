/*
 * Turns titles, folder names and ids into names for the exchange folder, and checks ids and bytes
 * read from outside. Titles and folder names pass through component_name, which builds on
 * sanitize_filename; folder_path joins such components by climbing the parent ids. Nothing here
 * looks at the disk, so two equal titles give the same name.
 */
#include "exchange/names.hpp"

#include "common/text.hpp"

namespace quorvel::exchange {
namespace {

void replace_reserved(std::string& text) {
  for (char& c : text) {
    switch (c) {
      case '\0': case '"': case '*': case '/': case ':':
      case '<': case '>': case '?': case '|': case '\\':
        c = '-';
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string sanitize_filename(std::string_view name) {
  std::string text(name);
  replace_reserved(text);
  std::string_view rest = trim_white_space(text);  // also drops white space at the end
  // Trimming can bare another dot and dropping dots another blank, so both repeat until the length
  // holds: "Draft . ." becomes "Draft ." and then "Draft".
  while (true) {
    const std::size_t before = rest.size();
    while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
    rest = trim_white_space(rest);
    if (rest.size() == before) break;
  }
  return std::string(rest);
}

std::string component_name(std::string_view name) {
  std::string sanitized = sanitize_filename(name);
  if (sanitized.size() > kMaxComponentBytes) {
    // Steps back off continuation bytes: a three-byte character starting at byte 199 moves the cut
    // from 200 to 199, leaving it out whole.
    std::size_t cut = kMaxComponentBytes;
    while (cut > 0 && (static_cast<unsigned char>(sanitized[cut]) & 0xC0) == 0x80) --cut;
    // The cut may leave a blank or dot at the end, so the name is cleaned again.
    sanitized = sanitize_filename(std::string_view(sanitized).substr(0, cut));
  }
  // The import passes over names beginning with a dot: such a file's edits would be lost.
  if (sanitized.starts_with('.')) sanitized.front() = '-';
  return sanitized;
}

std::string folder_path(const std::string& folder_id, const FolderTable& folders, int depth) {
  if (depth > kMaxFolderDepth) return {};
  const auto found = folders.find(folder_id);
  if (found == folders.end()) return {};
  std::string name = component_name(found->second.name);
  const auto& parent = found->second.parent_id;
  if (!parent || !folders.contains(*parent)) return name;
  std::string above = folder_path(*parent, folders, depth + 1);
  // Returning the bare name keeps a leading slash off the path, for instance when the depth limit
  // stopped the climb.
  if (above.empty()) return name;
  return above + "/" + name;
}

std::string note_name(std::string_view title, std::string_view id) {
  if (std::string name = component_name(title); !name.empty()) return name;
  std::string name = "note-" + std::string(id.substr(0, 8));
  replace_reserved(name);
  return name;
}

bool id_is_file_name_safe(std::string_view id) {
  if (id.empty() || id.front() == '.') return false;
  // The length is given because the NUL would otherwise end the set early.
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Only the second byte has narrower bounds, which refuse overlong forms and values above
    // U+10FFFF: E0 80 80 fails because 80 is below A0.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace quorvel::exchange
