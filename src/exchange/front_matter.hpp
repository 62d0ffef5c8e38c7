#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The front-matter block of an exchange folder's note files: written by the export, read back
// by the import.
namespace quorvel::exchange {

struct NoteFileHeader {
  std::string_view id;
  std::string_view title;
  std::string_view tags;         // the stored form, "a,b"; no line when empty
  std::string_view folder_path;  // no line when empty
  std::int64_t rev = 0;
};

// The whole note file: "---", id, title (line feeds as blanks), tags, folder, rev, "---", an
// empty line and the body exactly as stored.
std::string note_file_text(const NoteFileHeader& header, std::string_view body);

// Only the first this many lines can hold the block.
inline constexpr std::size_t kFrontMatterLines = 32;

struct ParsedNoteFile {
  std::optional<std::string> id;     // none when absent or empty
  std::optional<std::string> title;  // control characters other than tab made blanks
  std::optional<std::string> tags;   // the raw value
  std::string body;
};

// Front matter counts only when the first line (after a byte-order mark) is "---" and a later
// line among the first 32 closes it; otherwise the whole text after a byte-order mark is the
// body, so a "---" rule further down stays body text. Lines "key: value" between the markers give keys, trimmed; the
// body starts after the closing line and the one empty line that separates it.
ParsedNoteFile parse_note_file(std::string_view text);

// The text with its front matter kept byte for byte (a byte-order mark and the file's line
// endings included), then one empty line and the new body; the new body alone (after the text's
// byte-order mark, when it has one) when the text has no front matter.
std::string replace_note_body(std::string_view text, std::string_view new_body);

// The text with "id: <id>" added to its front matter (a block of its own, "---", the id, "---"
// and an empty line, before a text that has none, after its byte-order mark) and every other
// byte kept, in the file's own line endings; none when the text would then not read back as the
// same note with that id (the added line would push a closing marker beyond the lines that can
// hold it), and none when the text opens a block that no line among those read closes.
std::optional<std::string> with_note_id(std::string_view text, std::string_view id);

}  // namespace quorvel::exchange
