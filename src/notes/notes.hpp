#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.hpp"
#include "errors/cmd_error.hpp"
#include "ipc/reply_out.hpp"
#include "notes/records.hpp"
#include "vault/app_state.hpp"

namespace quorvel::notes {

using vault::AppState;

struct SaveNoteArgs {
  std::optional<std::string> id;
  std::string title;
  std::string body;
  std::optional<std::string> folder_id;
  std::optional<std::vector<std::string>> tags;
};

// A three-way merge of note bodies: `ours` is the one being saved, `theirs` the stored one, both
// edited from `base`; programs it needs are started through `env`. Conflicts stay in the text,
// marked, so that the user sees both sides.
struct MergedBody {
  std::string text;
  bool has_conflicts = false;
};
using MergeBodies =
    std::function<CmdResult<MergedBody>(Env& env, std::string_view base, std::string_view ours,
                                        std::string_view theirs)>;

// The stored revision a saved body was edited from, and how to merge it. When the note has moved
// on since (a change made outside the editor), the body is merged with the stored one instead of
// replacing it.
struct EditBase {
  std::optional<std::int64_t> rev;
  MergeBodies merge;
};

CmdResult<std::string> save_note(AppState& state, const SaveNoteArgs& args, const EditBase& base = {});
CmdResult<NoteFull> load_note(AppState& state, const std::string& id);
CmdResult<std::vector<NoteSummary>> list_notes(AppState& state,
                                               const std::optional<std::string>& folder_id);
// The same list written row by row as the reply's JSON array, handed on in parts as it grows.
CmdResult<void> write_note_list(AppState& state, const std::optional<std::string>& folder_id,
                                ipc::ReplyOut& out);
CmdResult<void> set_note_pinned(AppState& state, const std::string& id, bool pinned);
CmdResult<void> delete_note(AppState& state, const std::string& id);
CmdResult<void> restore_note(AppState& state, const std::string& id);
CmdResult<void> purge_note(AppState& state, const std::string& id);
CmdResult<std::vector<TrashedNote>> list_trashed_notes(AppState& state);

}  // namespace quorvel::notes
