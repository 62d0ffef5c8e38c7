/*
 * Writes one note of an open vault to a file as Markdown with front matter. The note is read
 * first, so a failed read leaves the target untouched; the text is then built in memory and
 * written in a loop.
 */
#include "notes/export.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "notes/note_store.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {


namespace {

// A failure names the file the user chose.
CmdResult<void> write_whole_file(const std::string& path, std::string_view bytes) {
  // Reads errno when called, so it has to run before another system call can change it.
  const auto failed = [&] { return std::unexpected(CmdError::io_at(std::system_category().message(errno), path)); };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return failed();
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // Built before close, which may overwrite errno.
      auto error = failed();
      ::close(fd);
      return error;
    }
    // write may take only a part: if 4 of 10 bytes went out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some write errors show up only at close, so its failure fails the export.
  if (::close(fd) != 0) return failed();
  return {};
}

}  // namespace

std::string single_note_file(std::string_view title, std::string_view tags_text, std::int64_t rev,
                             std::string_view body) {
  // A line break would end the title entry early: "a\nrev: 9" becomes "a rev: 9" and stays one
  // line.
  std::string one_line_title(title);
  std::replace(one_line_title.begin(), one_line_title.end(), '\n', ' ');
  std::string text = "---\ntitle: " + one_line_title + "\n";
  if (!tags_text.empty()) text += "tags: [" + std::string(tags_text) + "]\n";
  text += "rev: " + std::to_string(rev) + "\n---\n\n";
  text += body;
  return text;
}

CmdResult<void> export_note_markdown(vault::AppState& state, const std::string& id,
                                     const std::string& target_path) {
  return vault::with_open_vault(state, [&](vault::VaultSession& session) -> CmdResult<void> {
    auto note = read_stored_note(session, id);
    if (!note) return std::unexpected(note.error());
    const auto& row = note->row;
    return write_whole_file(target_path, single_note_file(row.title, row.tags, row.rev, note->body));
  });
}

}  // namespace quorvel::notes
