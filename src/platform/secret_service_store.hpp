#pragma once

#include "keychain/credential_store.hpp"

namespace quorvel::platform {

// The credential store of the Linux desktop: the Secret Service (GNOME Keyring, KWallet) over
// D-Bus, through libsecret. Entries go to the default collection. Without a Secret Service every
// call fails with the service's message; nothing is ever written anywhere else.
class SecretServiceStore final : public keychain::CredentialStore {
 public:
  keychain::CredentialStoreResult<void> set(std::string_view service, std::string_view account,
                                         std::string_view password) override;
  keychain::CredentialStoreResult<std::optional<std::string>> get(std::string_view service,
                                                               std::string_view account) override;
  keychain::CredentialStoreResult<bool> remove(std::string_view service, std::string_view account) override;
};

}  // namespace quorvel::platform
