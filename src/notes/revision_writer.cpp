#include "notes/revision_writer.hpp"

#include "notes/doc.hpp"
#include "notes/note_store.hpp"
#include "notes/text.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "store/updates.hpp"
#include "vault/module_errors.hpp"

namespace quorvel::notes {
namespace {

// The document state a revision stores, and the change it logs when the body changed.
struct NextState {
  Bytes state;
  std::optional<Bytes> delta;
  bool delta_is_state = false;  // a new note: its first update is its state
};

CmdResult<NextState> next_state(const std::optional<PreviousRevision>& previous,
                                const std::string& body) {
  if (!previous || previous->unreadable) {
    auto created = doc::new_doc_with_body(body);
    return NextState{std::move(created.state), std::nullopt, true};
  }
  // Replacing the text with itself would still change the state, without a logged delta, and
  // every later replay of the history would go wrong.
  if (auto old_text = doc::read_body(previous->state); old_text && *old_text == body) {
    return NextState{previous->state, std::nullopt};
  }
  auto replaced = doc::replace_body(previous->state, body);
  if (!replaced) return std::unexpected(replaced.error());
  return NextState{std::move(replaced->new_state), std::move(replaced->delta)};
}

}  // namespace

CmdResult<std::int64_t> write_revision(vault::VaultSession& session, const NoteRevision& revision,
                                       const AlongsideRevision& alongside) {
  auto next = next_state(revision.previous, revision.body);
  if (!next) return std::unexpected(next.error());

  const std::string& id = revision.id;
  const std::int64_t rev = revision.previous ? revision.previous->rev + 1 : 1;
  auto sealed_state =
      seal::encrypt(session.key, next->state, seal::snapshot_associated_data(id, rev));
  if (!sealed_state) return std::unexpected(sealed_state.error());
  std::optional<Bytes> sealed_delta;
  if (next->delta || next->delta_is_state) {
    const Bytes& delta = next->delta ? *next->delta : next->state;
    auto sealed = seal::encrypt(session.key, delta, seal::delta_associated_data(id, rev));
    if (!sealed) return std::unexpected(sealed.error());
    sealed_delta = std::move(*sealed);
  }

  // Made before the transaction opens, so that the write lock is held for the writes alone.
  const std::string index_text = strip_html(revision.body);
  auto written = session.db.transaction([&]() -> CmdResult<void> {
    if (auto r = store::upsert_note_snapshot(session.db, id, revision.title, revision.folder_id,
                                             revision.tags, *sealed_state, rev, revision.now);
        !r) {
      return std::unexpected(r.error());
    }
    if (sealed_delta) {
      if (auto r = store::append_update(session.db, id, session.device_id, rev, *sealed_delta,
                                        revision.now);
          !r) {
        return std::unexpected(r.error());
      }
    }
    if (auto r = store::reindex_fts(session.db, id, revision.title, index_text); !r) {
      return std::unexpected(r.error());
    }
    if (alongside) return alongside(session);
    return {};
  });
  if (!written) return std::unexpected(written.error());
  return rev;
}

CmdResult<std::int64_t> write_next_revision(vault::VaultSession& session, NoteRevision revision) {
  auto previous = read_previous_revision(session, revision.id);
  if (!previous) return std::unexpected(previous.error());
  revision.previous = std::move(*previous);
  return write_revision(session, revision);
}

}  // namespace quorvel::notes
