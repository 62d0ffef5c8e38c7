#include "ipc/command_table.hpp"

#include "ipc/shell_commands.hpp"
#include "notes/attachments.hpp"
#include "notes/folders.hpp"
#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "notes/search.hpp"
#include "vault/vault_commands.hpp"

namespace quorvel::ipc {
namespace {

vault::vaults::Paths paths_of(Context& c) { return {c.app.data_dir()}; }

vault::Opener opener_of(Context& c) {
  return [&app = c.app](const std::string& target) { return app.open(target); };
}

}  // namespace

std::vector<CommandRow> command_table() {
  using namespace vault;
  namespace n = notes;
  constexpr auto S = Run::Sync;
  return {
      // Vaults and the open vault.
      command("vaults_list", S, [](Context& c) { return vaults_list(paths_of(c)); }),
      command("vaults_create_local", S,
              [](Context& c, std::string name) { return vaults_create_local(paths_of(c), name); },
              Text{"name"}),
      command("vaults_create_online", S,
              [](Context& c, std::string name) { return vaults_create_online(paths_of(c), name); },
              Text{"name"}),
      command("vaults_rename", S,
              [](Context& c, std::string id, std::string name) {
                return vaults_rename(paths_of(c), id, name);
              },
              Text{"id"}, Text{"name"}),
      command("vaults_delete", S,
              [](Context& c, std::string id) {
                return vaults_delete(paths_of(c), c.state, c.app.credentials(), id);
              },
              Text{"id"}),
      command("vaults_current", S, [](Context& c) { return vaults_current(c.state); }),
      command("open_vault", S,
              [](Context& c, std::string id, std::string passphrase) {
                return unlock_with_passphrase(paths_of(c), c.state, id, passphrase);
              },
              Text{"vaultId"}, Text{"passphrase"}),
      command("lock_vault", S, [](Context& c) { return lock_vault(c.state); }),
      command("quick_unlock_available", S,
              [](Context& c, std::string id) { return quick_unlock_available(c.app.credentials(), id); },
              Text{"vaultId"}),
      command("quick_unlock", S,
              [](Context& c, std::string id) {
                return quick_unlock(paths_of(c), c.state, c.app.credentials(), id);
              },
              Text{"vaultId"}),
      command("save_quick_unlock", S,
              [](Context& c, std::string id, std::string passphrase) {
                return save_quick_unlock(c.app.credentials(), id, passphrase);
              },
              Text{"vaultId"}, Text{"passphrase"}),
      command("clear_quick_unlock", S,
              [](Context& c, std::string id) { return clear_quick_unlock(c.app.credentials(), id); },
              Text{"vaultId"}),
      command("reveal_vault_dir", S,
              [](Context& c) { return reveal_vault_dir(paths_of(c), c.state, opener_of(c)); }),

      // Identity.
      command("identity_set_from_phrase", S,
              [](Context& c, std::string mnemonic) { return identity_set_from_phrase(c.state, mnemonic); },
              Text{"mnemonic"}),
      command("identity_info", S, [](Context& c) { return identity_info(c.state); }),
      command("identity_forget", S, [](Context& c) { return identity_forget(c.state); }),
      command("generate_recovery_phrase", S, [](Context&) { return generate_recovery_phrase(); }),
      command("passphrase_from_recovery", S,
              [](Context&, std::string mnemonic) { return passphrase_from_recovery(mnemonic); },
              Text{"mnemonic"}),

      // Notes.
      command("list_notes", S,
              [](Context& c, std::optional<std::string> folder) { return n::list_notes(c.state, folder); },
              OptionalText{"folderId"}),
      command("list_notes_by_tag", S,
              [](Context& c, std::string tag) { return n::list_notes_by_tag(c.state, tag); },
              Text{"tag"}),
      command("load_note", S, [](Context& c, std::string id) { return n::load_note(c.state, id); },
              Text{"id"}),
      command("save_note", S,
              [](Context& c, std::optional<std::string> id, std::string title, std::string body,
                 std::optional<std::string> folder, std::optional<std::vector<std::string>> tags) {
                return n::save_note(c.state, {std::move(id), std::move(title), std::move(body),
                                              std::move(folder), std::move(tags)});
              },
              OptionalText{"id"}, Text{"title"}, Text{"body"}, OptionalText{"folderId"},
              OptionalTextList{"tags"}),
      command("delete_note", S, [](Context& c, std::string id) { return n::delete_note(c.state, id); },
              Text{"id"}),
      command("restore_note", S, [](Context& c, std::string id) { return n::restore_note(c.state, id); },
              Text{"id"}),
      command("purge_note", S, [](Context& c, std::string id) { return n::purge_note(c.state, id); },
              Text{"id"}),
      command("list_trashed_notes", S, [](Context& c) { return n::list_trashed_notes(c.state); }),
      command("set_note_pinned", S,
              [](Context& c, std::string id, bool pinned) { return n::set_note_pinned(c.state, id, pinned); },
              Text{"id"}, Boolean{"pinned"}),
      command("get_or_create_daily_note", S,
              [](Context& c) { return n::get_or_create_daily_note(c.state); }),
      command("list_note_history", S,
              [](Context& c, std::string id) { return n::list_note_history(c.state, id); },
              Text{"noteId"}),
      command("load_note_at_rev", S,
              [](Context& c, std::string id, std::int64_t rev) { return n::load_note_at_rev(c.state, id, rev); },
              Text{"noteId"}, I64{"rev"}),

      // Folders and tags.
      command("list_folders", S, [](Context& c) { return n::list_folders(c.state); }),
      command("create_folder", S,
              [](Context& c, std::string name, std::optional<std::string> parent) {
                return n::create_folder(c.state, name, parent);
              },
              Text{"name"}, OptionalText{"parentId"}),
      command("rename_folder", S,
              [](Context& c, std::string id, std::string name) { return n::rename_folder(c.state, id, name); },
              Text{"id"}, Text{"name"}),
      command("move_folder", S,
              [](Context& c, std::string id, std::optional<std::string> parent) {
                return n::move_folder(c.state, id, parent);
              },
              Text{"id"}, OptionalText{"parentId"}),
      command("delete_folder", S, [](Context& c, std::string id) { return n::delete_folder(c.state, id); },
              Text{"id"}),
      command("set_folder_sort_order", S,
              [](Context& c, std::string id, double order) {
                return n::set_folder_sort_order(c.state, id, order);
              },
              Text{"id"}, F64{"sortOrder"}),
      command("move_note_to_folder", S,
              [](Context& c, std::string id, std::optional<std::string> folder) {
                return n::move_note_to_folder(c.state, id, folder);
              },
              Text{"noteId"}, OptionalText{"folderId"}),
      command("list_tags", S, [](Context& c) { return n::list_tags(c.state); }),

      // Search and links.
      command("search_notes", S,
              [](Context& c, std::string query) { return n::search_notes(c.state, query); },
              Text{"query"}),
      command("list_backlinks", S,
              [](Context& c, std::string title) { return n::list_backlinks(c.state, title); },
              Text{"title"}),
      command("resolve_wikilinks", S,
              [](Context& c, std::vector<std::string> titles) { return n::resolve_wikilinks(c.state, titles); },
              TextList{"titles"}),

      // Attachments.
      command("save_attachment", S,
              [](Context& c, std::string note, std::string file, std::string mime, std::string data) {
                return n::save_attachment(c.state, note, file, mime, data);
              },
              Text{"noteId"}, Text{"filename"}, Text{"mime"}, Text{"dataB64"}),
      command("load_attachment", S,
              [](Context& c, std::string id) { return n::load_attachment(c.state, id); }, Text{"id"}),
      command("list_attachments", S,
              [](Context& c, std::string note) { return n::list_attachments(c.state, note); },
              Text{"noteId"}),
      command("delete_attachment", S,
              [](Context& c, std::string id) { return n::delete_attachment(c.state, id); }, Text{"id"}),
      command("capture_screenshot", S,
              [](Context&) { return n::capture_screenshot(n::find_screenshot_tool()); }),

      // The application itself.
      command("show_crash_log", S, [](Context& c) { return show_crash_log(c.app); }),
  };
}

}  // namespace quorvel::ipc
