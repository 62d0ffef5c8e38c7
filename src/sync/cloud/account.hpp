#pragma once

#include <string>

#include "errors/cmd_error.hpp"
#include "keychain/credential_store.hpp"
#include "sync/http_exchange.hpp"

namespace quorvel::sync {

// Sign-in and sign-up with the stored backend: the session is stored, the reply is the
// account's e-mail address. The password goes into the one request body and nowhere else.
CmdResult<std::string> sync_sign_in(keychain::CredentialStore& store, const HttpClient& client,
                                    const std::string& email, const std::string& password);
CmdResult<std::string> sync_sign_up(keychain::CredentialStore& store, const HttpClient& client,
                                    const std::string& email, const std::string& password);

}  // namespace quorvel::sync
