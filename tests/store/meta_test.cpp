/*
 * Checks the values a vault keeps under fixed keys of the meta table: the device id, the content
 * salt and the identity seed. The first two are created on first request and then stay as they
 * are, while the seed can be set, replaced and cleared. The tests also write to the table
 * directly, to show that a value of the wrong storage type is reported as an error and not
 * overwritten by the get-or-create calls.
 */
#include "store/meta.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "store/db_fixture.hpp"
#include "store/sql.hpp"

namespace quorvel::store {
namespace {

class DbMeta : public test::VaultDbTest {
 protected:
  // Asks SQLite for the storage class of the value itself. A missing key and a failed query both
  // give nullopt.
  static std::optional<std::string> stored_type(std::string_view key) {
    auto type = sql_of(db()).query_one(
        "SELECT typeof(v) FROM meta WHERE k = ?1", [](Row& row) { return row.text(0); }, key);
    if (!type || !*type) return std::nullopt;
    return **type;
  }
};

TEST_F(DbMeta, DeviceIdAndSaltAreCreatedOnceAsBlobs) {
  auto id = get_or_create_device_id(db());
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(id->size(), 36u);
  // A second call must return the stored id; creating a fresh one each time would fail here.
  EXPECT_EQ(get_or_create_device_id(db()), *id);
  EXPECT_EQ(stored_type("device_id"), "blob");
  auto stored = sql_of(db()).query_one("SELECT v FROM meta WHERE k = 'device_id'",
                               [](Row& row) { return row.blob(0); });
  EXPECT_EQ(**stored, to_bytes(*id));

  auto salt = get_or_create_user_salt(db());
  ASSERT_TRUE(salt) << salt.error().message();
  EXPECT_EQ(salt->size(), 16u);
  EXPECT_EQ(get_or_create_user_salt(db()), *salt);
  EXPECT_EQ(stored_type("content_salt_v1"), "blob");
}

TEST_F(DbMeta, StoredValuesAreReturnedAsTheyAre) {
  ASSERT_TRUE(
      sql_of(db()).execute("INSERT INTO meta(k, v) VALUES('device_id', x'61ff62'), "
                   "('content_salt_v1', x'0102')"));
  // The byte ff is not valid UTF-8 and comes back as U+FFFD, the bytes ef bf bd. The literal is
  // split because a "b" directly after \xbd would be read as one more hex digit.
  EXPECT_EQ(get_or_create_device_id(db()),
            "a\xef\xbf\xbd"
            "b");
  // A stored salt is returned whatever its length, though a new one has 16 bytes.
  EXPECT_EQ(get_or_create_user_salt(db()), (Bytes{1, 2}));
}

TEST_F(DbMeta, AnUnreadableValueIsNeverReplaced) {
  const struct {
    const char* key;
    bool device;
  } cases[] = {{"device_id", true}, {"content_salt_v1", false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(sql_of(db()).execute("INSERT INTO meta(k, v) VALUES(?1, 'stored as text')", c.key));
    // Stays empty when the call succeeds, which then fails the comparison with the expected
    // message.
    std::string error;
    if (c.device) {
      auto id = get_or_create_device_id(db());
      if (!id) error = id.error().message();
    } else {
      auto salt = get_or_create_user_salt(db());
      if (!salt) error = salt.error().message();
    }
    // The message comes from an insert that met the existing key, so the text value is neither
    // returned nor replaced.
    EXPECT_EQ(error, "sqlite: UNIQUE constraint failed: meta.k") << c.key;
    EXPECT_EQ(stored_type(c.key), "text") << c.key;
  }
}

TEST_F(DbMeta, IdentitySeedIsSetReplacedAndClearedAndTellsNoneFromUnreadable) {
  // The seed as one comparable value: its bytes, none (monostate), or the error's message.
  using Seen = std::variant<Bytes, std::monostate, std::string>;
  const auto seed = []() -> Seen {
    auto stored = get_identity_seed(db());
    if (!stored) return stored.error().message();
    if (!*stored) return std::monostate{};
    return **stored;
  };
  // Kept to show at the end that clearing the seed leaves the other keys alone.
  auto device = get_or_create_device_id(db());
  ASSERT_TRUE(device);

  EXPECT_EQ(seed(), Seen{std::monostate{}});
  ASSERT_TRUE(set_identity_seed(db(), Bytes{10, 11}));
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(seed(), Seen{(Bytes{10, 11})});
  EXPECT_EQ(stored_type("identity_seed_v1"), "blob");
  ASSERT_TRUE(set_identity_seed(db(), Bytes{12}));
  EXPECT_EQ(seed(), Seen{Bytes{12}});

  ASSERT_TRUE(sql_of(db()).execute("UPDATE meta SET v = 'text' WHERE k = 'identity_seed_v1'"));
  EXPECT_EQ(seed(), Seen{std::string("sqlite: column 0 holds TEXT, expected BLOB")});

  // Clearing must also work on a value that cannot be read, and below on a seed that is already
  // gone.
  ASSERT_TRUE(clear_identity_seed(db()));
  EXPECT_EQ(seed(), Seen{std::monostate{}});
  EXPECT_TRUE(clear_identity_seed(db()));
  EXPECT_EQ(get_or_create_device_id(db()), *device) << "clearing the seed took another key";
}

}  // namespace
}  // namespace quorvel::store
