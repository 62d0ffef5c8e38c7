/*
 * Moves attachments between the page and the store of an open vault. Saving decodes Base64,
 * encrypts the bytes with the session key and stores them; loading runs the same path backwards.
 * Both directions bind the note id and filename to the ciphertext, so the two must agree between
 * save and load. Listing and deleting go to the store without using the key.
 */
#include "notes/attachments.hpp"

#include "common/base64.hpp"
#include "store/attachments.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

CmdResult<AttachmentSummary> save_attachment(vault::AppState& state, const std::string& note_id,
                                             const std::string& filename, const std::string& mime,
                                             const std::string& data_b64) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<AttachmentSummary> {
    auto plain = base64_decode_standard(data_b64);
    if (!plain) return std::unexpected(CmdError::message("base64: " + plain.error().message()));
    // The associated data is authenticated with the ciphertext: bytes sealed for one note and
    // filename don't open under another pair, so changing either in the store means encrypting
    // again.
    auto sealed = seal::encrypt(session.key, *plain,
                                  seal::attachment_associated_data(note_id, filename));
    if (!sealed) return std::unexpected(sealed.error());
    // The size counts decoded bytes: "aGk=" has four characters but gives 2. It is read here
    // because clear() below leaves plain->size() at 0, and wipe needs the full length too.
    const auto size = static_cast<std::int64_t>(plain->size());
    wipe(plain->data(), plain->size());
    plain->clear();
    plain->shrink_to_fit();
    const std::int64_t now = session.env.now_ms();
    auto id = store::save_attachment(session.db, note_id, filename, mime, size, *sealed, now);
    if (!id) return std::unexpected(id.error());
    return AttachmentSummary{std::move(*id), filename, mime, size, now};
  });
}

CmdResult<AttachmentData> load_attachment(vault::AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<AttachmentData> {
    auto stored = store::load_attachment(session.db, id);
    if (!stored) return std::unexpected(stored.error());
    // The outer check catches a failed read; this one means the read worked but no row has this
    // id.
    if (!*stored) return std::unexpected(CmdError::not_found());
    auto& row = **stored;
    // The pair comes from the row itself, so the caller needs only the id. It is used before the
    // filename is moved into the result.
    auto plain = seal::decrypt(session.key, row.ciphertext,
                               seal::attachment_associated_data(row.note_id, row.filename));
    if (!plain) return std::unexpected(plain.error());
    row.ciphertext = {};
    return AttachmentData{id, std::move(row.filename), std::move(row.mime), row.size,
                          base64_encode_standard(*plain)};
  });
}

CmdResult<std::vector<AttachmentSummary>> list_attachments(vault::AppState& state,
                                                           const std::string& note_id) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<AttachmentSummary>> {
        auto attachments = store::list_attachments(session.db, note_id);
        if (!attachments) return std::unexpected(attachments.error());
        return std::move(*attachments);
      });
}

CmdResult<void> delete_attachment(vault::AppState& state, const std::string& id) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<void> {
    if (auto r = store::delete_attachment(session.db, id); !r) return std::unexpected(r.error());
    return {};
  });
}

}  // namespace quorvel::notes
