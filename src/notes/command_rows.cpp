/*
 * Builds the table that connects the command names used by the page to the functions of this
 * namespace. A row holds a name, a run mode, a lambda and descriptors for the arguments the page
 * sends. The lambdas mostly forward to one function, handing it the vault state or, for work
 * outside the vault, the app's environment. Three rows do more: the note list is streamed, the
 * export checks its target first, and saving carries the merge function along.
 */
#include "notes/command_rows.hpp"

#include "ipc/app_handle.hpp"
#include "notes/attachments.hpp"
#include "notes/export.hpp"
#include "notes/folders.hpp"
#include "notes/history.hpp"
#include "notes/notes.hpp"
#include "notes/proofs.hpp"
#include "notes/search.hpp"
#include "vault/app_state.hpp"
#include "vault/export_target.hpp"

namespace quorvel::notes {

// In each row the descriptors stand in the order of the lambda's parameters after the context,
// with matching types: S goes with Text or Path, O with OptionalText, double with F64. Two
// neighbours of the same type, such as id and name in rename_folder, can be swapped without a
// compile error, so check their order by eye. The merge function is captured by value, so its row
// can outlive this call.
std::vector<ipc::CommandRow> command_rows(MergeBodies merge) {
  using ipc::Boolean;
  using ipc::command;
  using ipc::streamed_command;
  using ipc::Context;
  using ipc::F64;
  using ipc::I64;
  using ipc::OptionalI64;
  using ipc::OptionalText;
  using ipc::OptionalTextList;
  using ipc::Path;
  using ipc::Run;
  using ipc::Text;
  using ipc::TextList;
  using S = std::string;
  using O = std::optional<std::string>;
  // A braced list copies its elements into the vector, so CommandRow has to stay copyable.
  return {
      // Notes, trash, history and the daily note.
      // A large vault's list is on its way to the page while it is still being read.
      streamed_command("list_notes", Run::Sync,
                       [](Context& c, ipc::ReplyOut& out, O folder_id) { return write_note_list(c.state, folder_id, out); },
                       OptionalText{"folderId"}),
      command("list_notes_by_tag", Run::Sync, [](Context& c, S tag) { return list_notes_by_tag(c.state, tag); },
              Text{"tag"}),
      command("load_note", Run::Sync, [](Context& c, S id) { return load_note(c.state, id); }, Text{"id"}),
      command("export_note_markdown", Run::Sync,
              [](Context& c, S id, S target_path) -> CmdResult<void> {
                // The check comes before the note is read and before the file is opened, because
                // opening truncates the file. A refused path returns the check's own error and
                // leaves the file as it was.
                if (auto allowed = vault::check_export_target(c.app, target_path); !allowed) return allowed;
                return export_note_markdown(c.state, id, target_path);
              },
              Text{"id"}, Path{"targetPath"}),
      command("save_note", Run::Sync, [merge](Context& c, O id, S title, S body, O folder_id,
                                              std::optional<std::vector<S>> tags, std::optional<std::int64_t> base_rev) {
        // The first braces hold the note's fields, the second what is needed to meet a changed
        // stored body. Tags are an optional list, which keeps "no tags given" (nullopt) apart from
        // "an empty list of tags". The lambda owns its string arguments, so they can be moved.
        return save_note(c.state, {std::move(id), std::move(title), std::move(body), std::move(folder_id),
                                   std::move(tags)}, {base_rev, merge});
      }, OptionalText{"id"}, Text{"title"}, Text{"body"}, OptionalText{"folderId"}, OptionalTextList{"tags"},
         OptionalI64{"baseRev"}),
      command("delete_note", Run::Sync, [](Context& c, S id) { return delete_note(c.state, id); }, Text{"id"}),
      command("restore_note", Run::Sync, [](Context& c, S id) { return restore_note(c.state, id); }, Text{"id"}),
      command("purge_note", Run::Sync, [](Context& c, S id) { return purge_note(c.state, id); }, Text{"id"}),
      command("list_trashed_notes", Run::Sync, [](Context& c) { return list_trashed_notes(c.state); }),
      command("set_note_pinned", Run::Sync, [](Context& c, S id, bool pinned) {
        // The page sends the wanted state, not a toggle, so sending the same call twice asks for
        // the same result.
        return set_note_pinned(c.state, id, pinned);
      }, Text{"id"}, Boolean{"pinned"}),
      command("get_or_create_daily_note", Run::Sync, [](Context& c) { return get_or_create_daily_note(c.state); }),
      command("list_note_history", Run::Sync, [](Context& c, S note_id) {
        return list_note_history(c.state, note_id);
      }, Text{"noteId"}),
      command("load_note_at_rev", Run::Sync, [](Context& c, S note_id, std::int64_t rev) {
        // The revision is required here, unlike the optional baseRev of save_note.
        return load_note_at_rev(c.state, note_id, rev);
      }, Text{"noteId"}, I64{"rev"}),

      // Folders and tags.
      command("list_folders", Run::Sync, [](Context& c) { return list_folders(c.state); }),
      command("create_folder", Run::Sync, [](Context& c, S name, O parent_id) {
        // Without a parent the function gets nullopt, not an empty id; move_folder below takes its
        // parent the same way.
        return create_folder(c.state, name, parent_id);
      }, Text{"name"}, OptionalText{"parentId"}),
      command("rename_folder", Run::Sync, [](Context& c, S id, S name) { return rename_folder(c.state, id, name); },
              Text{"id"}, Text{"name"}),
      command("move_folder", Run::Sync, [](Context& c, S id, O parent_id) {
        return move_folder(c.state, id, parent_id);
      }, Text{"id"}, OptionalText{"parentId"}),
      command("delete_folder", Run::Sync, [](Context& c, S id) { return delete_folder(c.state, id); }, Text{"id"}),
      command("set_folder_sort_order", Run::Sync, [](Context& c, S id, double sort_order) {
        // A double leaves room between neighbours: a folder can go between 1.0 and 2.0 at 1.5
        // without renumbering the others.
        return set_folder_sort_order(c.state, id, sort_order);
      }, Text{"id"}, F64{"sortOrder"}),
      command("move_note_to_folder", Run::Sync, [](Context& c, S note_id, O folder_id) {
        return move_note_to_folder(c.state, note_id, folder_id);
      }, Text{"noteId"}, OptionalText{"folderId"}),
      command("list_tags", Run::Sync, [](Context& c) { return list_tags(c.state); }),

      // Search and links.
      command("search_notes", Run::Sync, [](Context& c, S query) { return search_notes(c.state, query); },
              Text{"query"}),
      command("list_backlinks", Run::Sync, [](Context& c, S title) { return list_backlinks(c.state, title); },
              Text{"title"}),
      command("resolve_wikilinks", Run::Sync, [](Context& c, std::vector<S> titles) {
        // All titles travel in one call, so the page needs no command per link.
        return resolve_wikilinks(c.state, titles);
      }, TextList{"titles"}),

      // Attachments and screenshot.
      command("save_attachment", Run::Sync, [](Context& c, S note_id, S filename, S mime, S data_b64) {
        // The content is ordinary text to this table. Decoding happens in save_attachment, which
        // reports bad Base64 as a command error before anything is stored.
        return save_attachment(c.state, note_id, filename, mime, data_b64);
      }, Text{"noteId"}, Text{"filename"}, Text{"mime"}, Text{"dataB64"}),
      command("load_attachment", Run::Sync, [](Context& c, S id) { return load_attachment(c.state, id); },
              Text{"id"}),
      command("list_attachments", Run::Sync, [](Context& c, S note_id) {
        // The result holds summaries only; the page fetches the content of one attachment with
        // load_attachment.
        return list_attachments(c.state, note_id);
      }, Text{"noteId"}),
      command("delete_attachment", Run::Sync, [](Context& c, S id) { return delete_attachment(c.state, id); },
              Text{"id"}),
      command("capture_screenshot", Run::Sync, [](Context& c) { return capture_screenshot(c.app.env()); }),

      // Proofs.
      command("prove_note", Run::Sync, [](Context& c, S note_id) { return prove_note(c.state, note_id); },
              Text{"noteId"}),
      command("load_proof", Run::Sync, [](Context& c, S note_id) { return load_proof(c.state, note_id); },
              Text{"noteId"}),
      command("verify_proof", Run::Sync, [](Context& c, S note_id) { return verify_proof(c.state, note_id); },
              Text{"noteId"}),
      command("open_prove_on_web", Run::Sync, [](Context& c, O base_url, O note_title) {
        // This function gets the environment and not the vault state, so the title has to come
        // from the page.
        return open_prove_on_web(c.app.env(), base_url, note_title);
      }, OptionalText{"baseUrl"}, OptionalText{"noteTitle"}),
  };
}

}  // namespace quorvel::notes
