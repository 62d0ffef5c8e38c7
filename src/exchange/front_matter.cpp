#include "exchange/front_matter.hpp"

#include <algorithm>

#include "common/text.hpp"

namespace quorvel::exchange {
namespace {

struct Line {
  std::size_t start = 0;
  std::size_t end = 0;                       // without the line feed and a carriage return before it
  std::size_t next = std::string_view::npos;  // after the line feed; npos when the text ends first
};

std::vector<Line> first_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (lines.size() < kFrontMatterLines && pos < text.size()) {
    const std::size_t feed = text.find('\n', pos);
    Line line{pos, feed == std::string_view::npos ? text.size() : feed,
              feed == std::string_view::npos ? std::string_view::npos : feed + 1};
    if (line.end > line.start && text[line.end - 1] == '\r') --line.end;
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    pos = feed + 1;
  }
  return lines;
}

std::string_view line_text(std::string_view text, const Line& line) {
  return text.substr(line.start, line.end - line.start);
}

bool is_marker(std::string_view line) { return trim_white_space(line) == "---"; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_byte_order_mark(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

bool opens_with_marker(std::string_view text, const std::vector<Line>& lines) {
  if (lines.empty()) return false;
  std::string_view first = line_text(text, lines[0]);
  if (first.starts_with(kByteOrderMark)) first.remove_prefix(kByteOrderMark.size());
  return is_marker(first);
}

// The index of the closing marker, when the text opens with a front-matter block.
std::optional<std::size_t> closing_marker(std::string_view text, const std::vector<Line>& lines) {
  if (!opens_with_marker(text, lines)) return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (is_marker(line_text(text, lines[i]))) return i;
  }
  return std::nullopt;
}

// The line ending of the text, as its first line has it.
std::string_view line_ending_of(const std::vector<Line>& lines) {
  const bool crlf = !lines.empty() && lines[0].next != std::string_view::npos && lines[0].end + 2 == lines[0].next;
  return crlf ? "\r\n" : "\n";
}

// Control characters would let a title forge lines or hide text; tabs are ordinary.
std::string clean_title(std::string_view value) {
  std::string title;
  title.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) {
      title += ' ';
    } else if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      title += ' ';  // C1 controls, U+0080 to U+009F
      ++i;
    } else {
      title += value[i];
    }
  }
  return title;
}

}  // namespace

std::string note_file_text(const NoteFileHeader& header, std::string_view body) {
  std::string title(header.title);
  std::replace(title.begin(), title.end(), '\n', ' ');
  std::string text;
  text.reserve(body.size() + title.size() + header.id.size() + header.folder_path.size() + 96);
  text += "---\nid: ";
  text += header.id;
  text += "\ntitle: ";
  text += title;
  text += '\n';
  if (!header.tags.empty()) {
    text += "tags: [";
    text += header.tags;
    text += "]\n";
  }
  if (!header.folder_path.empty()) {
    text += "folder: ";
    text += header.folder_path;
    text += '\n';
  }
  text += "rev: ";
  text += std::to_string(header.rev);
  text += "\n---\n\n";
  text += body;
  return text;
}

ParsedNoteFile parse_note_file(std::string_view text) {
  ParsedNoteFile parsed;
  const auto lines = first_lines(text);
  const auto closing = closing_marker(text, lines);
  if (!closing) {
    // The mark tells the encoding; it is no text of the note.
    parsed.body = std::string(without_byte_order_mark(text));
    return parsed;
  }
  for (std::size_t i = 1; i < *closing; ++i) {
    const std::string_view line = line_text(text, lines[i]);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(line.substr(0, colon));
    const std::string_view value = trim_white_space(line.substr(colon + 1));
    if (key == "id") {
      parsed.id = value.empty() ? std::nullopt : std::optional<std::string>(value);
    } else if (key == "title") {
      parsed.title = clean_title(value);
    } else if (key == "tags") {
      parsed.tags = std::string(value);
    }
  }
  const std::size_t after = lines[*closing].next;
  if (after == std::string_view::npos) return parsed;
  std::string_view body = text.substr(after);
  // One empty line separates the block from the body; further blank lines belong to the body.
  if (body.starts_with("\r\n")) {
    body.remove_prefix(2);
  } else if (body.starts_with('\n')) {
    body.remove_prefix(1);
  }
  parsed.body = std::string(body);
  return parsed;
}

std::string replace_note_body(std::string_view text, std::string_view new_body) {
  const auto lines = first_lines(text);
  const auto closing = closing_marker(text, lines);
  if (!closing) {
    const bool marked = text.starts_with(kByteOrderMark) && !new_body.starts_with(kByteOrderMark);
    return (marked ? std::string(kByteOrderMark) : std::string()) + std::string(new_body);
  }
  const std::string_view eol = line_ending_of(lines);
  const std::size_t after = lines[*closing].next;
  std::string out(text.substr(0, after == std::string_view::npos ? text.size() : after));
  if (after == std::string_view::npos) out += eol;
  out += eol;
  out += new_body;
  return out;
}

std::optional<std::string> with_note_id(std::string_view text, std::string_view id) {
  const auto lines = first_lines(text);
  const auto closing = closing_marker(text, lines);
  // A block the reader does not close is no place for the id, and a block of our own before it
  // would leave the file with two.
  if (!closing && opens_with_marker(text, lines)) return std::nullopt;
  const std::string_view eol = line_ending_of(lines);
  const std::string id_line = "id: " + std::string(id) + std::string(eol);
  std::string out;
  out.reserve(text.size() + id_line.size() + 12);
  if (closing) {
    // Last in the block, so that it wins over an empty "id:" line above it.
    const std::size_t at = lines[*closing].start;
    out.append(text.substr(0, at)).append(id_line).append(text.substr(at));
  } else {
    // After a byte-order mark, which must stay the file's first bytes.
    const std::string_view rest = without_byte_order_mark(text);
    out.append(text.substr(0, text.size() - rest.size()));
    out.append("---").append(eol).append(id_line).append("---").append(eol).append(eol).append(rest);
  }
  const ParsedNoteFile before = parse_note_file(text);
  const ParsedNoteFile after = parse_note_file(out);
  if (after.id != std::optional<std::string>(id) || after.title != before.title || after.tags != before.tags ||
      after.body != before.body) {
    return std::nullopt;
  }
  return out;
}

}  // namespace quorvel::exchange
