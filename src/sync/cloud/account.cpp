/*
 * Signs an account in or up against the stored backend and keeps the resulting session. Both entry
 * points differ only in the Supabase member they pass to authenticate, which loads the settings,
 * makes one request and saves the session. A failing step ends the call, so a session already
 * stored is replaced only after the backend has accepted the credentials.
 */
#include "sync/cloud/account.hpp"

#include "sync/cloud/client.hpp"
#include "sync/cloud/settings.hpp"

namespace quorvel::sync {
namespace {

using Method = SyncResult<SyncSession> (Supabase::*)(const std::string&, const std::string&) const;

CmdResult<std::string> authenticate(keychain::CredentialStore& store, const HttpClient& client,
                                    const std::string& email, const std::string& password, Method method) {
  auto config = load_config(store);
  if (!config) return std::unexpected(config.error());
  // The outer result tells whether the store could be read; the optional inside is empty when no
  // backend was ever saved.
  if (!*config) return std::unexpected(SyncError::not_configured());
  const Supabase backend = Supabase::from_config(std::move(**config), client);
  auto session = (backend.*method)(email, password);
  if (!session) return std::unexpected(session.error());
  if (auto saved = save_session(store, *session); !saved) return std::unexpected(saved.error());
  return session->email;
}

}  // namespace

CmdResult<std::string> sync_sign_in(keychain::CredentialStore& store, const HttpClient& client,
                                    const std::string& email, const std::string& password) {
  return authenticate(store, client, email, password, &Supabase::sign_in);
}

CmdResult<std::string> sync_sign_up(keychain::CredentialStore& store, const HttpClient& client,
                                    const std::string& email, const std::string& password) {
  return authenticate(store, client, email, password, &Supabase::sign_up);
}

}  // namespace quorvel::sync
