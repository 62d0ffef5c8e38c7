#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/cmd_error.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

// Writes one note, trashed or not, to the file the user chose, replacing what is there.
CmdResult<void> export_note_markdown(vault::AppState& state, const std::string& id,
                                            const std::string& target_path);

// A single note's file: front matter without an id or a folder, so that an import takes the
// file as a new note, then the body as stored.
std::string single_note_file(std::string_view title, std::string_view tags_text, std::int64_t rev,
                             std::string_view body);

}  // namespace quorvel::notes
