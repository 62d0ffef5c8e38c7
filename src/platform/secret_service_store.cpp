/*
 * Stores, reads and removes passwords in the desktop's Secret Service through libsecret, each
 * found by its service and account under one schema. The three methods share a shape: reject NUL
 * characters, copy the views into terminated strings, make one synchronous call, then take
 * ownership of the returned error. The calls block until the service answers, which can include
 * waiting for the user to unlock the keyring.
 */
#include "platform/secret_service_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "common/app_id.hpp"

namespace quorvel::platform {
namespace {

using keychain::CredentialStoreFailure;

// Attributes "service" and "account" under a schema of our own name; the name is matched too, so
// entries of other programs that happen to use the same attribute names are never touched.
const SecretSchema* schema() {
  // Both objects are static because libsecret gets a pointer to the schema and the schema points
  // into `kName`. The name must be declared first, so that it is built before its pointer is
  // taken.
  static const std::string kName = std::string(kAppId) + ".Credential";
  static const SecretSchema kSchema = {
      kName.c_str(),
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

// GLib errors must be released with `g_error_free`, not `delete`.
struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, ErrorDeleter>;

// `secret_password_free` wipes the memory before releasing it, which a plain `g_free` would not
// do.
struct PasswordDeleter {
  void operator()(gchar* password) const { secret_password_free(password); }
};

// Accepts null, since a call can report failure without setting an error; a fixed text is used
// then.
CredentialStoreFailure failure(const GError* error) {
  return {error && error->message ? error->message : "the Secret Service failed"};
}

// Attribute values are C strings: a NUL inside would silently shorten the name.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// The message names no value, so a password cannot reach an error text through it.
CredentialStoreFailure nul_failure() { return {"a service, account or password contains a NUL character"}; }

}  // namespace

keychain::CredentialStoreResult<void> SecretServiceStore::set(std::string_view service, std::string_view account,
                                                           std::string_view password) {
  if (has_nul(service) || has_nul(account) || has_nul(password)) return std::unexpected(nul_failure());
  // A `string_view` need not end in NUL, while libsecret reads C strings, so terminated copies are
  // made.
  const std::string service_text(service), account_text(account), password_text(password);
  // The label is what keyring tools show, for example "alice (sync)"; lookups go by the attributes
  // instead.
  const std::string label = fmt::format("{} ({})", account_text, service_text);
  GError* raw_error = nullptr;
  // The attributes are a variable argument list of name and value pairs, and the final nullptr
  // ends it. An item with the same attributes is replaced, so setting a password twice leaves one
  // entry.
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password_text.c_str(), nullptr, &raw_error,
      "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
  // Owned at once, so that every return below frees it.
  ErrorHandle error(raw_error);
  if (!stored || error) return std::unexpected(failure(error.get()));
  return {};
}

keychain::CredentialStoreResult<std::optional<std::string>> SecretServiceStore::get(std::string_view service,
                                                                                 std::string_view account) {
  if (has_nul(service) || has_nul(account)) return std::unexpected(nul_failure());
  const std::string service_text(service), account_text(account);
  GError* raw_error = nullptr;
  std::unique_ptr<gchar, PasswordDeleter> password(
      secret_password_lookup_sync(schema(), nullptr, &raw_error, "service", service_text.c_str(), "account",
                                  account_text.c_str(), nullptr));
  ErrorHandle error(raw_error);
  // Must come before the null test: the lookup returns null both on failure and when nothing
  // matches, and only the error tells them apart.
  if (error) return std::unexpected(failure(error.get()));
  if (!password) return std::nullopt;
  // Copied into the result before `password` wipes and frees the library's buffer.
  return std::string(password.get());
}

keychain::CredentialStoreResult<bool> SecretServiceStore::remove(std::string_view service, std::string_view account) {
  if (has_nul(service) || has_nul(account)) return std::unexpected(nul_failure());
  const std::string service_text(service), account_text(account);
  GError* raw_error = nullptr;
  // FALSE can mean a failure or that nothing matched, so the error is examined first.
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &raw_error, "service",
                                                      service_text.c_str(), "account", account_text.c_str(),
                                                      nullptr);
  ErrorHandle error(raw_error);
  if (error) return std::unexpected(failure(error.get()));
  // False here means there was no such entry, which is not an error.
  return removed != FALSE;
}

}  // namespace quorvel::platform
