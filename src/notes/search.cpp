/*
 * Answers the page's three lookups over stored notes: full-text search, backlinks of a title, and
 * titles resolved to notes. Each one runs its store query inside `with_open_vault`, which supplies
 * the session, and passes a store error on unchanged.
 */
#include "notes/search.hpp"

#include "notes/text.hpp"
#include "store/fts.hpp"
#include "store/notes.hpp"
#include "vault/open_vault.hpp"

namespace quorvel::notes {

using vault::VaultSession;

CmdResult<std::vector<SearchHit>> search_notes(vault::AppState& state, const std::string& query) {
  return vault::with_open_vault(state, [&](VaultSession& session) -> CmdResult<std::vector<SearchHit>> {
    const auto trimmed = trim_white_space(query);
    // A query of white space alone gives an empty list without reaching the full-text index. The
    // test sits inside the callback, so even a blank query goes through `with_open_vault` first.
    if (trimmed.empty()) return std::vector<SearchHit>{};
    auto hits = store::search_fts(session.db, trimmed);
    if (!hits) return std::unexpected(hits.error());
    // `*hits` is an lvalue, so without the move the whole vector would be copied into the result.
    return std::move(*hits);
  });
}

CmdResult<std::vector<BacklinkHit>> list_backlinks(vault::AppState& state, const std::string& title) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<BacklinkHit>> {
        auto hits = store::list_backlinks(session.db, title);
        if (!hits) return std::unexpected(hits.error());
        return std::move(*hits);
      });
}

CmdResult<std::vector<BacklinkHit>> resolve_wikilinks(vault::AppState& state,
                                                      const std::vector<std::string>& titles) {
  return vault::with_open_vault(
      state, [&](VaultSession& session) -> CmdResult<std::vector<BacklinkHit>> {
        auto rows = store::resolve_notes_by_title(session.db, titles);
        if (!rows) return std::unexpected(rows.error());
        std::vector<BacklinkHit> hits;
        hits.reserve(rows->size());
        // Hits follow the store's rows in number and order, not `titles`, so callers should not
        // pair the two by position.
        for (auto& row : *rows) hits.push_back({std::move(row.id), std::move(row.title)});
        return hits;
      });
}

}  // namespace quorvel::notes
