#include <gtest/gtest.h>

#include <fstream>

#include "cloud_fixture.hpp"
#include "web_sync_fixture.hpp"

namespace quorvel::test {
namespace {

// Real HTTP and real programs, but no git on PATH.
class NoGitEnv final : public LoopbackEnv {
 public:
  std::expected<ProcessOutput, std::string> run_program(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::vector<int>& handed_over) override {
    if (program == "git") return std::unexpected("No such file or directory");
    return LoopbackEnv::run_program(program, arguments, handed_over);
  }
};

// Overwrites 16 bytes in the middle of one page of a closed vault file, the way a bad sector does.
void damage_page(const std::filesystem::path& file, std::int64_t page, std::int64_t page_size) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(out);
  out.seekp((page - 1) * page_size + page_size / 2);
  const std::string noise(16, '\x5a');
  out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  ASSERT_TRUE(out);
}

// The vault closed, the first page of a table's tree damaged, and the vault opened again.
std::unique_ptr<vault::AppState> reopen_with_damaged_table(std::unique_ptr<vault::AppState> state,
                                                           const std::filesystem::path& file, const std::string& name,
                                                           const std::string& table) {
  const std::string root = "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'";
  auto read = [&](std::string_view query) {
    auto n = state->with_session([&](vault::VaultSession* s) {
      return sql_of(s->db).query_one(query, [](store::Row& row) { return row.integer(0); });
    });
    return n && *n ? **n : -1;
  };
  const std::int64_t page = read(root);
  const std::int64_t page_size = read("PRAGMA page_size");
  EXPECT_GT(page, 1);
  state.reset();
  damage_page(file, page, page_size);
  auto reopened = std::make_unique<vault::AppState>();
  reopened->install(open_session(file, "test passphrase", name));
  return reopened;
}

using WebPushEdges = WebSyncFixture;

// A listing that meets a damaged page is no shorter vault: the push ends with the database error
// and sends nothing, where it used to report success for the notes read before the damage.
TEST_F(WebPushEdges, ADamagedNotesPageEndsThePushWithItsErrorAndSendsNothing) {
  for (int i = 0; i < 110; ++i) save(*a_, std::nullopt, "Note " + std::to_string(i), std::string(600, 'x'));
  a_ = reopen_with_damaged_table(std::move(a_), dir_ / "a.sqlite", "vault-a", "notes");
  auto pushed = push(*a_);
  ASSERT_FALSE(pushed) << "pushed " << pushed->pushed_notes << " notes";
  EXPECT_EQ(pushed.error().code, CmdCode::Db);
  EXPECT_EQ(standin_.pushes(), 0u);
}

// A row that reads but whose columns have the wrong types is passed over, and the reply says so.
TEST_F(WebPushEdges, ARowThatDoesNotReadIsPassedOverAndCounted) {
  const std::string kept = save(*a_, std::nullopt, "Kept", "kept\n");
  const std::string odd = save(*a_, std::nullopt, "Odd", "odd\n");
  sql(*a_, "UPDATE notes SET created_at = 'not a time' WHERE id = ?1", odd);
  auto pushed = push(*a_);
  ASSERT_TRUE(pushed) << pushed.error().message();
  EXPECT_EQ(pushed->pushed_notes, 1);
  EXPECT_EQ(pushed->unreadable_rows, 1);
  nlohmann::ordered_json reply = *pushed;
  EXPECT_EQ(reply["unreadable_rows"], 1);
  // The count is not lost to the memo of a listing at rest.
  auto again = push(*a_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->unreadable_rows, 1);
  ASSERT_TRUE(pull(*b_));
  EXPECT_EQ(load(*b_, kept).body, "kept\n");
}

using CloudPushEdges = CloudFixture;

TEST_F(CloudPushEdges, ADamagedLogPageEndsThePushWithItsError) {
  for (int i = 0; i < 100; ++i) save(*a_, "Note " + std::to_string(i), std::string(600, 'x'));
  configure();
  sign_up("damaged@example.org");
  a_ = reopen_with_damaged_table(std::move(a_), dir_ / "a.sqlite", "vault-a", "note_updates");
  auto pushed = push(*a_);
  ASSERT_FALSE(pushed) << "sent " << *pushed << " rows";
  EXPECT_EQ(pushed.error().code, CmdCode::Db);
  EXPECT_EQ(standin_.row_count(), 0);
}

// The count of rows sent cannot tell a partial push from a whole one, so a passed-over row makes
// the push an error that says how many were sent and how many were not.
TEST_F(CloudPushEdges, ALogRowThatDoesNotReadMakesThePushAnErrorThatCountsIt) {
  save(*a_, "One", "one");
  const std::string odd = save(*a_, "Two", "two");
  auto changed = a_->with_session([&](vault::VaultSession* s) {
    return sql_of(s->db).execute("UPDATE note_updates SET rev = 'odd' WHERE note_id = ?1", odd);
  });
  ASSERT_TRUE(changed);
  configure();
  sign_up("odd@example.org");
  auto pushed = push(*a_);
  ASSERT_FALSE(pushed);
  EXPECT_EQ(pushed.error().message(), "sync: 1 logged changes could not be read and were not sent (1 sent)");
  EXPECT_EQ(standin_.row_count(), 1);
}

// A merge that cannot run keeps both texts between markers and counts a conflict, on a pull and on
// a push alike: the remote edit is never recorded as seen while the note does not hold it.
class MergeCannotRun : public WebSyncFixture {
 protected:
  struct Devices {
    std::unique_ptr<vault::AppState> a;
    std::unique_ptr<vault::AppState> b;
    std::string id;
  };
  // The note in step on both devices, then line 2 edited on A and line 4 on B, B pushed.
  Devices diverged(const std::string& name, const std::string& base, Env& env) {
    Devices d{make_vault(name + "-a", true, env), make_vault(name + "-b"), {}};
    d.id = save(*d.a, std::nullopt, "Shared", base);
    EXPECT_TRUE(push(*d.a, env));
    EXPECT_TRUE(pull(*d.a));
    EXPECT_TRUE(pull(*d.b));
    save(*d.a, d.id, "Shared", edited(base, 1, "A-line"));
    save(*d.b, d.id, "Shared", edited(base, 3, "B-line"));
    EXPECT_TRUE(push(*d.b));
    return d;
  }
  static std::string edited(const std::string& text, std::size_t line, const std::string& with) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    lines[line] = with;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  NoGitEnv no_git_;
  LoopbackEnv with_git_;
};

struct MergeCase {
  const char* name;
  bool git_missing;
  std::string base;
};

const MergeCase kMergeCases[] = {
    {"git-missing", true, "one\ntwo\nthree\nfour\nfive\n"},
    {"nul-in-body", false, std::string("one\ntwo\0two\nthree\nfour\nfive\n", 28)},
};

TEST_F(MergeCannotRun, APullKeepsBothTextsAsAConflict) {
  for (const auto& c : kMergeCases) {
    SCOPED_TRACE(c.name);
    Env& env = c.git_missing ? static_cast<Env&>(no_git_) : with_git_;
    auto d = diverged(std::string("pull-") + c.name, c.base, env);
    auto pulled = pull(*d.a);
    ASSERT_TRUE(pulled) << pulled.error().message();
    EXPECT_EQ(pulled->conflicts, 1);
    EXPECT_EQ(pulled->auto_merged, 0);
    const std::string body = load(*d.a, d.id).body;
    EXPECT_NE(body.find("A-line"), std::string::npos) << body;
    EXPECT_NE(body.find("B-line"), std::string::npos) << body;
    EXPECT_NE(body.find("<<<<<<< desktop (your edits)"), std::string::npos) << body;

    // What A sends next holds B's line too, and B takes it.
    ASSERT_TRUE(push(*d.a, env));
    ASSERT_TRUE(pull(*d.b));
    EXPECT_NE(load(*d.b, d.id).body.find("A-line"), std::string::npos);
    EXPECT_NE(load(*d.b, d.id).body.find("B-line"), std::string::npos);
  }
}

TEST_F(MergeCannotRun, APushKeepsTheNoteBackAsAConflict) {
  for (const auto& c : kMergeCases) {
    SCOPED_TRACE(c.name);
    Env& env = c.git_missing ? static_cast<Env&>(no_git_) : with_git_;
    auto d = diverged(std::string("push-") + c.name, c.base, env);
    auto pushed = push(*d.a, env);
    ASSERT_TRUE(pushed) << pushed.error().message();
    EXPECT_EQ(pushed->conflicts, 1);
    EXPECT_EQ(pushed->pushed_notes, 0);
    const std::string body = load(*d.a, d.id).body;
    EXPECT_NE(body.find("A-line"), std::string::npos) << body;
    EXPECT_NE(body.find("B-line"), std::string::npos) << body;
    // The service still holds B's text: B's pull changes nothing.
    ASSERT_TRUE(pull(*d.b));
    EXPECT_EQ(load(*d.b, d.id).body, edited(c.base, 3, "B-line"));
  }
}

}  // namespace
}  // namespace quorvel::test
