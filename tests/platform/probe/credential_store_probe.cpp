// credential_store_probe store <vault id> <passphrase> | load <vault id>
// Prints the loaded passphrase, "(none)", or the error text; exits 0 on success, 1 on an error.
#include <cstdio>
#include <string>
#include <string_view>

#include "keychain/keychain.hpp"
#include "platform/secret_service_store.hpp"

int main(int argc, char** argv) {
  using namespace quorvel;
  platform::SecretServiceStore store;
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "store" && argc == 4) {
    auto stored = keychain::store_passphrase(store, argv[2], argv[3]);
    if (!stored) {
      std::printf("%s", stored.error().message().c_str());
      return 1;
    }
    return 0;
  }
  if (command == "load" && argc == 3) {
    auto loaded = keychain::load_passphrase(store, argv[2]);
    if (!loaded) {
      std::printf("%s", loaded.error().message().c_str());
      return 1;
    }
    std::printf("%s", *loaded ? (*loaded)->c_str() : "(none)");
    return 0;
  }
  std::fprintf(stderr, "usage: credential_store_probe store ID PASSPHRASE | load ID\n");
  return 2;
}
