/*
 * Builds the list of commands the page may call, tying each name and its argument keys to a
 * handler in the vault, notes or shell code. The handlers capture nothing: they work on the
 * Context passed with each call and on the decoded arguments. Those that need the vault folders go
 * through with_paths, which returns an error before the work starts when there is no data folder.
 * Every row is Run::Sync, so the dispatcher runs them one at a time in arrival order, and a slow
 * one delays those behind it.
 */
#include "ipc/command_table.hpp"

#include "ipc/shell_commands.hpp"
#include "notes/attachments.hpp"
#include "notes/export.hpp"
#include "notes/folders.hpp"
#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "notes/search.hpp"
#include "vault/vault_commands.hpp"

namespace quorvel::ipc {
namespace {


// The vault registry's folders, or the reason there are none.
CmdResult<vault::vaults::Paths> paths(Context& c) {
  // Asked for on each call and not cached here.
  auto folder = c.app.data_dir();
  if (!folder) return std::unexpected(CmdError::message(no_data_folder_text()));
  return vault::vaults::Paths{*folder};
}

// Runs a vault-registry command once the data folder is known.
template <class Work>
auto with_paths(Context& c, Work work) -> decltype(work(std::declval<const vault::vaults::Paths&>())) {
  // The folders live in this frame and are lent to the work by reference, so its result must not
  // refer to them.
  auto found = paths(c);
  // Returned as the work's own result type, whose error must therefore be constructible from a
  // CmdError.
  if (!found) return std::unexpected(found.error());
  return work(*found);
}

}  // namespace

// The kinds after each handler must follow the order of its parameters, since values are matched
// by position and not by key. A wrong type fails to compile, but two swapped Text kinds compile
// and hand over each other's values. The key texts are the spelling the page must use, such as
// "vaultId" for vault_id.
std::vector<CommandRow> command_table() {
  using S = std::string;
  using O = std::optional<std::string>;
  return {
      // Vaults and identity.
      command("vaults_list", Run::Sync, [](Context& c) {
        return with_paths(c, [](auto& p) { return vault::vaults_list(p); });
      }),
      command("vaults_create_local", Run::Sync, [](Context& c, S name) {
        // Capturing the name by reference is fine because with_paths calls the work before it
        // returns.
        return with_paths(c, [&](auto& p) { return vault::vaults_create_local(p, name); });
      }, Text{"name"}),
      command("vaults_create_online", Run::Sync, [](Context& c, S name) {
        return with_paths(c, [&](auto& p) { return vault::vaults_create_online(p, name); });
      }, Text{"name"}),
      command("vaults_rename", Run::Sync, [](Context& c, S id, S name) {
        return with_paths(c, [&](auto& p) { return vault::vaults_rename(p, id, name); });
      }, Text{"id"}, Text{"name"}),
      command("vaults_delete", Run::Sync, [](Context& c, S id) {
        // Deleting also gets the vault state and the credential store, where listing, creating and
        // renaming need only the folders.
        return with_paths(c, [&](auto& p) { return vault::vaults_delete(p, c.state, c.app.credentials(), id); });
      }, Text{"id"}),
      command("vaults_current", Run::Sync, [](Context& c) { return vaults_current(c.state); }),
      command("open_vault", Run::Sync, [](Context& c, S vault_id, S passphrase) {
        // Both arguments are plain strings, so keep the id before the passphrase here and in the
        // kinds below.
        return with_paths(c, [&](auto& p) { return vault::unlock_with_passphrase(p, c.state, vault_id, passphrase); });
      }, Text{"vaultId"}, Text{"passphrase"}),
      command("lock_vault", Run::Sync, [](Context& c) { return vault::lock_vault(c.state); }),
      command("quick_unlock_available", Run::Sync, [](Context& c, S vault_id) {
        // Needs only the credential store, so it skips with_paths and can answer even when there
        // is no data folder. Saving and clearing do the same.
        return vault::quick_unlock_available(c.app.credentials(), vault_id);
      }, Text{"vaultId"}),
      command("quick_unlock", Run::Sync, [](Context& c, S vault_id) {
        // The page sends just the vault id; the credential store is passed along in place of a
        // passphrase argument.
        return with_paths(c, [&](auto& p) { return vault::quick_unlock(p, c.state, c.app.credentials(), vault_id); });
      }, Text{"vaultId"}),
      command("save_quick_unlock", Run::Sync, [](Context& c, S vault_id, S passphrase) {
        return vault::save_quick_unlock(c.app.credentials(), vault_id, passphrase);
      }, Text{"vaultId"}, Text{"passphrase"}),
      command("clear_quick_unlock", Run::Sync, [](Context& c, S vault_id) {
        return vault::clear_quick_unlock(c.app.credentials(), vault_id);
      }, Text{"vaultId"}),
      command("reveal_vault_dir", Run::Sync, [](Context& c) {
        return with_paths(c, [&](auto& p) {
          return vault::reveal_vault_dir(p, c.state, [&](const S& target) { return c.app.open(target); });
        });
      }),
      command("identity_set_from_phrase", Run::Sync, [](Context& c, S mnemonic) {
        return vault::identity_set_from_phrase(c.state, mnemonic);
      }, Text{"mnemonic"}),
      command("identity_info", Run::Sync, [](Context& c) { return vault::identity_info(c.state); }),
      command("identity_forget", Run::Sync, [](Context& c) { return vault::identity_forget(c.state); }),
      command("generate_recovery_phrase", Run::Sync, [](Context&) { return vault::generate_recovery_phrase(); }),
      command("passphrase_from_recovery", Run::Sync, [](Context&, S mnemonic) {
        // The context is ignored, so the phrase is the only input handed on.
        return vault::passphrase_from_recovery(mnemonic);
      }, Text{"mnemonic"}),

      // Notes, trash, history and the daily note.
      command("list_notes", Run::Sync, [](Context& c, O folder_id) { return notes::list_notes(c.state, folder_id); },
              OptionalText{"folderId"}),
      command("list_notes_by_tag", Run::Sync, [](Context& c, S tag) { return notes::list_notes_by_tag(c.state, tag); },
              Text{"tag"}),
      command("load_note", Run::Sync, [](Context& c, S id) { return notes::load_note(c.state, id); }, Text{"id"}),
      command("export_note_markdown", Run::Sync,
              [](Context& c, S id, S target_path) { return notes::export_note_markdown(c.state, id, target_path); },
              Text{"id"}, Text{"targetPath"}),
      command("save_note", Run::Sync, [](Context& c, O id, S title, S body, O folder_id,
                                         std::optional<std::vector<S>> tags) {
        // The braces fill the request by position: id, title, body, folder, tags. Title and body
        // are both strings, so swapping them would still compile. An id, folder or tag list that
        // is absent or null arrives as nullopt, while an empty tag array arrives as an empty list.
        // The texts are moved because a body can be long.
        return notes::save_note(c.state, {std::move(id), std::move(title), std::move(body), std::move(folder_id),
                                          std::move(tags)});
      }, OptionalText{"id"}, Text{"title"}, Text{"body"}, OptionalText{"folderId"}, OptionalTextList{"tags"}),
      command("delete_note", Run::Sync, [](Context& c, S id) { return notes::delete_note(c.state, id); }, Text{"id"}),
      command("restore_note", Run::Sync, [](Context& c, S id) { return notes::restore_note(c.state, id); }, Text{"id"}),
      command("purge_note", Run::Sync, [](Context& c, S id) { return notes::purge_note(c.state, id); }, Text{"id"}),
      command("list_trashed_notes", Run::Sync, [](Context& c) { return notes::list_trashed_notes(c.state); }),
      command("set_note_pinned", Run::Sync, [](Context& c, S id, bool pinned) {
        // The page sends the wanted state and not a toggle, so repeating a request asks for the
        // same thing.
        return notes::set_note_pinned(c.state, id, pinned);
      }, Text{"id"}, Boolean{"pinned"}),
      command("get_or_create_daily_note", Run::Sync, [](Context& c) { return notes::get_or_create_daily_note(c.state); }),
      command("list_note_history", Run::Sync, [](Context& c, S note_id) {
        return notes::list_note_history(c.state, note_id);
      }, Text{"noteId"}),
      command("load_note_at_rev", Run::Sync, [](Context& c, S note_id, std::int64_t rev) {
        // The revision must be written as a whole number: 3 is accepted, 3.0 is refused. Negative
        // numbers pass decoding and reach load_note_at_rev.
        return notes::load_note_at_rev(c.state, note_id, rev);
      }, Text{"noteId"}, I64{"rev"}),

      // Folders and tags.
      command("list_folders", Run::Sync, [](Context& c) { return notes::list_folders(c.state); }),
      command("create_folder", Run::Sync, [](Context& c, S name, O parent_id) {
        // A missing or null parentId becomes nullopt, but "" is passed on as an empty id.
        return notes::create_folder(c.state, name, parent_id);
      }, Text{"name"}, OptionalText{"parentId"}),
      command("rename_folder", Run::Sync, [](Context& c, S id, S name) { return notes::rename_folder(c.state, id, name); },
              Text{"id"}, Text{"name"}),
      command("move_folder", Run::Sync, [](Context& c, S id, O parent_id) {
        // Because the parent is optional, a misspelt key such as "parent_id" raises no error: it
        // reads as no parent at all. The same holds for the other optional arguments.
        return notes::move_folder(c.state, id, parent_id);
      }, Text{"id"}, OptionalText{"parentId"}),
      command("delete_folder", Run::Sync, [](Context& c, S id) { return notes::delete_folder(c.state, id); }, Text{"id"}),
      command("set_folder_sort_order", Run::Sync, [](Context& c, S id, double sort_order) {
        // A double, so the page may send 1.5 as well as 2.
        return notes::set_folder_sort_order(c.state, id, sort_order);
      }, Text{"id"}, F64{"sortOrder"}),
      command("move_note_to_folder", Run::Sync, [](Context& c, S note_id, O folder_id) {
        return notes::move_note_to_folder(c.state, note_id, folder_id);
      }, Text{"noteId"}, OptionalText{"folderId"}),
      command("list_tags", Run::Sync, [](Context& c) { return notes::list_tags(c.state); }),

      // Search and links.
      command("search_notes", Run::Sync, [](Context& c, S query) { return notes::search_notes(c.state, query); },
              Text{"query"}),
      command("list_backlinks", Run::Sync, [](Context& c, S title) { return notes::list_backlinks(c.state, title); },
              Text{"title"}),
      command("resolve_wikilinks", Run::Sync, [](Context& c, std::vector<S> titles) {
        // A single title that is not a string refuses the request before this handler runs.
        return notes::resolve_wikilinks(c.state, titles);
      }, TextList{"titles"}),

      // Attachments and screenshot.
      command("save_attachment", Run::Sync, [](Context& c, S note_id, S filename, S mime, S data_b64) {
        // Four strings in a row, which the compiler cannot tell apart: keep this order equal to
        // that of the kinds. The data comes as text under a key because a raw byte body has no
        // keys to read arguments from.
        return notes::save_attachment(c.state, note_id, filename, mime, data_b64);
      }, Text{"noteId"}, Text{"filename"}, Text{"mime"}, Text{"dataB64"}),
      command("load_attachment", Run::Sync, [](Context& c, S id) { return notes::load_attachment(c.state, id); },
              Text{"id"}),
      command("list_attachments", Run::Sync, [](Context& c, S note_id) {
        return notes::list_attachments(c.state, note_id);
      }, Text{"noteId"}),
      command("delete_attachment", Run::Sync, [](Context& c, S id) { return notes::delete_attachment(c.state, id); },
              Text{"id"}),
      command("capture_screenshot", Run::Sync, [](Context&) {
        // The tool is looked up on each call, not once when the table is built.
        return notes::capture_screenshot(notes::find_screenshot_tool());
      }),

      // The shell's own.
      command("show_crash_log", Run::Sync, [](Context& c) { return show_crash_log(c.app); }),
  };
}

}  // namespace quorvel::ipc
