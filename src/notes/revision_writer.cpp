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

// A revision ready to write: its number and its sealed state and change.
struct SealedRevision {
  std::int64_t rev = 0;
  Bytes state;
  std::optional<Bytes> delta;
  std::string index_text;
};

CmdResult<SealedRevision> seal_revision(vault::VaultSession& session, const NoteRevision& revision) {
  auto next = next_state(revision.previous, revision.body);
  if (!next) return std::unexpected(next.error());

  const std::string& id = revision.id;
  const std::int64_t rev = revision.previous ? revision.previous->rev + 1 : 1;
  auto sealed_state = seal::encrypt(session.key, next->state, seal::snapshot_associated_data(id, rev));
  if (!sealed_state) return std::unexpected(sealed_state.error());
  std::optional<Bytes> sealed_delta;
  if (next->delta || next->delta_is_state) {
    const Bytes& delta = next->delta ? *next->delta : next->state;
    auto sealed = seal::encrypt(session.key, delta, seal::delta_associated_data(id, rev));
    if (!sealed) return std::unexpected(sealed.error());
    sealed_delta = std::move(*sealed);
  }
  return SealedRevision{rev, std::move(*sealed_state), std::move(sealed_delta), strip_html(revision.body)};
}

// The rows of the revision; inside the caller's transaction.
CmdResult<void> write_rows(vault::VaultSession& session, const NoteRevision& revision, const SealedRevision& sealed,
                           const AlongsideRevision& alongside) {
  const std::string& id = revision.id;
  if (auto r = store::upsert_note_snapshot(session.db, id, revision.title, revision.folder_id, revision.tags,
                                           sealed.state, sealed.rev, revision.now);
      !r) {
    return std::unexpected(r.error());
  }
  if (sealed.delta) {
    if (auto r = store::append_update(session.db, id, session.device_id, sealed.rev, *sealed.delta, revision.now);
        !r) {
      return std::unexpected(r.error());
    }
  }
  if (auto r = store::reindex_fts(session.db, id, revision.title, sealed.index_text); !r) {
    return std::unexpected(r.error());
  }
  if (alongside) return alongside(session);
  return {};
}

// Another connection to the vault wrote the note after `previous` was read: writing now would
// give two revisions one number and log a change that does not replay to the stored state.
CmdResult<void> still_on_previous(vault::VaultSession& session, const NoteRevision& revision) {
  auto stored = store::load_note_rev(session.db, revision.id);
  if (!stored) return std::unexpected(stored.error());
  const std::optional<std::int64_t> expected =
      revision.previous ? std::optional(revision.previous->rev) : std::nullopt;
  if (*stored != expected) return std::unexpected(CmdError::message("note changed while it was being saved"));
  return {};
}

}  // namespace

CmdResult<std::int64_t> write_revision(vault::VaultSession& session, const NoteRevision& revision,
                                       const AlongsideRevision& alongside) {
  // Sealed before the transaction opens, so that the write lock is held for the writes alone.
  auto sealed = seal_revision(session, revision);
  if (!sealed) return std::unexpected(sealed.error());
  auto written = session.db.transaction([&]() -> CmdResult<void> {
    if (auto unchanged = still_on_previous(session, revision); !unchanged) return unchanged;
    return write_rows(session, revision, *sealed, alongside);
  });
  if (!written) return std::unexpected(written.error());
  return sealed->rev;
}

CmdResult<std::int64_t> write_on_stored_revision(vault::VaultSession& session, const std::string& id,
                                                 const BuildRevision& build) {
  std::int64_t rev = 0;
  auto written = session.db.transaction([&]() -> CmdResult<void> {
    auto previous = read_previous_revision(session, id);
    if (!previous) return std::unexpected(previous.error());
    auto revision = build(std::move(*previous));
    if (!revision) return std::unexpected(revision.error());
    auto sealed = seal_revision(session, *revision);
    if (!sealed) return std::unexpected(sealed.error());
    rev = sealed->rev;
    return write_rows(session, *revision, *sealed, {});
  });
  if (!written) return std::unexpected(written.error());
  return rev;
}

CmdResult<std::int64_t> write_next_revision(vault::VaultSession& session, NoteRevision revision) {
  const std::string id = revision.id;
  return write_on_stored_revision(session, id, [&](std::optional<PreviousRevision> previous) -> CmdResult<NoteRevision> {
    revision.previous = std::move(previous);
    return std::move(revision);
  });
}

}  // namespace quorvel::notes
