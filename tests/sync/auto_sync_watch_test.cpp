/*
 * The folder tests save a note in a real vault, export it to a temporary folder, start the watch
 * and then change files as an outside program would. The watch answers with an import and an event
 * in the EventLog, and the tests wait for that event before they read the vault, the files or the
 * status. The log is never cleared, so a test with several rounds counts on from the events
 * already seen. A watch has to be stopped before its folder is rebuilt. The last test checks the
 * path filter alone.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "auto_sync_fixture.hpp"
#include "exchange/folder_export.hpp"
#include "exchange/folder_import.hpp"
#include "notes/notes.hpp"
#include "support/files.hpp"
#include "support/ok.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/auto/watch_filter.hpp"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed when this statement ends. A later
  // flush would undo the time that touch_later sets next.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives a file a modification time well after the export's, as a later save by an editor has.
void touch_later(const std::filesystem::path& path) {
  const std::int64_t ms = now_ms() + 60'000;
  // The first entry is the access time, the second the modification time. Milliseconds split into
  // seconds and nanoseconds: 1,234,567 ms gives 1,234 s and 567,000,000 ns, and the remainder
  // stays below the full second that utimensat refuses.
  const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The id line ties the file to a note in the vault, so importing it updates that note; a file
// without one comes in as a new note.
std::string front_matter(const std::string& id, const std::string& title, const std::string& body) {
  return "---\nid: " + id + "\ntitle: " + title + "\n---\n" + body;
}

// A vault with one note, exported into a folder that the watch then follows.
class FolderWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.install(open_session(dir_ / "v.sqlite"));
    id_ = save(std::nullopt, "Alpha", "one\ntwo\nthree\nfour\nfive\n");
    ASSERT_TRUE(exchange::export_vault_to_dir(state_, folder_.string()));
    // The tests write to this path directly, so the export must have named the file after the
    // note's title.
    ASSERT_TRUE(std::filesystem::exists(note_file_));
  }
  // The running watch reports to app_ and imports into state_, so it is stopped while both still
  // exist.
  void TearDown() override { sync::stop_watch(handles_); }

  // Without an id this creates a note, with one it overwrites that note. A failed save marks the
  // test as failed and returns an empty string.
  std::string save(std::optional<std::string> id, std::string title, std::string body) {
    auto saved = notes::save_note(state_, notes::SaveNoteArgs{std::move(id), std::move(title), std::move(body),
                                                              std::nullopt, std::nullopt});
    EXPECT_TRUE(saved) << saved.error().message();
    return saved.value_or("");
  }
  std::string body(const std::string& id) {
    auto note = notes::load_note(state_, id);
    // A load error comes back as text in parentheses, so the caller's comparison fails and prints
    // the reason.
    return note ? note->body : "(" + note.error().message() + ")";
  }
  void start() {
    auto started = sync::start_watch(app_, state_, handles_, folder_.string());
    ASSERT_TRUE(started) << started.error().message();
  }
  // The next event, which must be the only one for a while after it.
  json only_event(std::size_t before) {
    // With `before` at 0 this waits for the first event, up to the log's 30 s limit, and then
    // demands two quiet seconds after it.
    auto events = app_.wait_for(before + 1);
    EXPECT_EQ(events.size(), before + 1);
    // After a time-out there is no event to index, and the null value makes the caller's
    // comparison fail.
    if (events.size() <= before) return json();
    EXPECT_EQ(events[before].first, "auto-sync:watch");
    EXPECT_TRUE(app_.stays_at(before + 1, 2s)) << "a second import after " << events[before].second.dump();
    return events[before].second;
  }

  TempDir dir_;
  // Initialised from dir_, as note_file_ is from this, so the three must stay declared in this
  // order.
  std::filesystem::path folder_ = dir_ / "exchange";
  std::filesystem::path note_file_ = folder_ / "Alpha.md";
  vault::AppState state_;
  EventLog app_;
  sync::AutoSyncHandles handles_;
  std::string id_;
};

TEST_F(FolderWatchTest, EachWayAnEditorSavesLeadsToOneImport) {
  struct Case {
    const char* name;
    // Held back as a function because it must run after the loop has rebuilt the folder and
    // started the watch.
    std::function<void()> save_in_folder;
    json payload;
    std::string alpha_body;
  };
  const std::string exported = "one\ntwo\nthree\nfour\nfive\n";
  const Case cases[] = {
      {"plain write",
       [&] {
         write_file(note_file_, front_matter(id_, "Alpha", "written over\n"));
         touch_later(note_file_);
       },
       json{{"conflicts", 0}, {"new", 0}, {"updated", 1}}, "written over\n"},
      {"renamed over",
       [&] {
         // The filter skips this name for its leading dot and its ending, so only the rename onto
         // Alpha.md counts as a change. The later time is set before the rename because it travels
         // with the file.
         const auto temporary = folder_ / ".Alpha.md.swp";
         write_file(temporary, front_matter(id_, "Alpha", "renamed over\n"));
         touch_later(temporary);
         std::filesystem::rename(temporary, note_file_);
       },
       json{{"conflicts", 0}, {"new", 0}, {"updated", 1}}, "renamed over\n"},
      {"new file in a new folder",
       [&] { write_file(folder_ / "Later" / "Deeper" / "Fresh.md", "a new note\n"); },
       json{{"conflicts", 0}, {"new", 1}, {"updated", 0}}, exported},
  };
  // Events from earlier cases stay in the log, so the second case looks at index 1 and the third
  // at index 2.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh export of the note as first saved.
    sync::stop_watch(handles_);
    // With the watch still running, this removal would be reported as an error event and upset the
    // count.
    std::filesystem::remove_all(folder_);
    // Puts the vault's note back to its first text, which the case before may have replaced by an
    // import.
    save(id_, "Alpha", exported);
    ASSERT_TRUE(exchange::export_vault_to_dir(state_, folder_.string()));
    start();
    c.save_in_folder();
    EXPECT_EQ(only_event(seen), c.payload);
    ++seen;
    EXPECT_EQ(body(id_), c.alpha_body);
  }
  const auto status = sync::auto_sync_status(handles_);
  EXPECT_TRUE(status.watch_running);
  EXPECT_EQ(status.watch_path, folder_.string());
  EXPECT_TRUE(status.last_watch_event_at);
}

TEST_F(FolderWatchTest, ABurstOfWritesIsImportedOnce) {
  start();
  for (int i = 0; i < 100; ++i) {
    write_file(note_file_, front_matter(id_, "Alpha", "draft " + std::to_string(i) + "\n"));
  }
  // Set once after the last write, since each write in the loop gives the file the current time
  // again.
  touch_later(note_file_);
  EXPECT_EQ(only_event(0), (json{{"conflicts", 0}, {"new", 0}, {"updated", 1}}));
  // The loop ends at 99, so this shows that the one import read the final text and not a draft
  // from the middle of the burst.
  EXPECT_EQ(body(id_), "draft 99\n");
}

TEST_F(FolderWatchTest, TheImportsOwnWritesSetOffNoFurtherImport) {
  struct Case {
    const char* name;
    std::string vault_body;
    std::string file_body;
    json payload;
  };
  const Case cases[] = {
      // A clean merge rewrites the note's file and its baseline copy.
      {"merged", "ONE\ntwo\nthree\nfour\nfive\n", "one\ntwo\nthree\nfour\nFIVE\n",
       json{{"conflicts", 0}, {"new", 0}, {"updated", 1}}},
      // A merge with conflicts writes its markers into the note's file.
      {"conflicted", "one\ntwo\nTHREE (vault)\nfour\nfive\n", "one\ntwo\nTHREE (file)\nfour\nfive\n",
       json{{"conflicts", 1}, {"new", 0}, {"updated", 0}}},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sync::stop_watch(handles_);
    std::filesystem::remove_all(folder_);
    save(id_, "Alpha", "one\ntwo\nthree\nfour\nfive\n");
    ASSERT_TRUE(exchange::export_vault_to_dir(state_, folder_.string()));
    start();
    // The vault moves on after the export, so that both sides changed.
    const std::int64_t exported = now_ms();
    while (now_ms() <= exported + 1) std::this_thread::yield();
    // The loop above ends only once the clock is at least 2 ms past the export: exported at 1000,
    // it goes on at 1002. The save therefore carries a later millisecond than the export and
    // counts as a change.
    save(id_, "Alpha", c.vault_body);
    write_file(note_file_, front_matter(id_, "Alpha", c.file_body));
    touch_later(note_file_);
    EXPECT_EQ(only_event(seen), c.payload);
    ++seen;
  }
  // The folder was rebuilt for the last case, so these markers can only come from the conflicted
  // merge.
  EXPECT_NE(read_file(note_file_).find("<<<<<<<"), std::string::npos);
}

TEST_F(FolderWatchTest, AFileWithoutIdStaysOneNoteOverTwoWatchRuns) {
  start();
  const auto fresh = folder_ / "Fresh.md";
  write_file(fresh, "first draft\n");
  // The id the import writes into the file sets off no import of its own.
  EXPECT_EQ(only_event(0), (json{{"conflicts", 0}, {"new", 1}, {"updated", 0}}));
  // Read only after the quiet period, when the import has finished writing the id into the file.
  const std::string with_id = read_file(fresh);
  ASSERT_NE(with_id.find("\nid: "), std::string::npos) << with_id;

  // An outside editor saves again over the file that now carries the id.
  write_file(fresh, with_id + "second draft\n");
  touch_later(fresh);
  EXPECT_EQ(only_event(1), (json{{"conflicts", 0}, {"new", 0}, {"updated", 1}}));
  std::vector<std::string> bodies;
  for (const auto& n : test::ok(notes::list_notes(state_, std::nullopt))) {
    if (n.title == "Fresh") bodies.push_back(body(n.id));
  }
  // Comparing the whole list also proves there is a single note titled Fresh; an import that took
  // the second save for a new note would add another entry.
  EXPECT_EQ(bodies, std::vector<std::string>{"first draft\nsecond draft\n"});
}

// A watch run killed part way through a merge (stopped here after each of its writes in turn)
// leaves the folder so that the next watch run keeps the vault's edit and the file's.
TEST_F(FolderWatchTest, AMergeStoppedPartWayLosesNoEditOnTheNextWatchRun) {
  const std::string exported = "one\ntwo\nthree\nfour\nfive\n";
  const std::string both = "ONE (vault)\ntwo\nthree\nfour\nFIVE (file)\n";
  for (const auto stop : {exchange::MergeWrite::Vault, exchange::MergeWrite::File, exchange::MergeWrite::Baseline}) {
    SCOPED_TRACE(static_cast<int>(stop));
    sync::stop_watch(handles_);
    std::filesystem::remove_all(folder_);
    save(id_, "Alpha", exported);
    ASSERT_TRUE(exchange::export_vault_to_dir(state_, folder_.string()));
    const std::int64_t at_export = now_ms();
    while (now_ms() <= at_export + 1) std::this_thread::yield();
    save(id_, "Alpha", "ONE (vault)\ntwo\nthree\nfour\nfive\n");
    write_file(note_file_, front_matter(id_, "Alpha", "one\ntwo\nthree\nfour\nFIVE (file)\n"));
    touch_later(note_file_);
    exchange::ImportTrace trace;
    // Returns false after the write named by `stop`, and the import then gives up with an error,
    // as the assertion below requires. Writes before that one stay on disk.
    trace.continue_after = [stop](exchange::MergeWrite write) { return write != stop; };
    ASSERT_FALSE(exchange::import_vault_from_dir(state_, folder_.string(), &trace));

    // After the restart, the next save in the folder sets off a watch run.
    const std::size_t before = app_.count();
    start();
    // The interrupted import happened while no watch was running, so some other file has to change
    // to set off the next import, which then also takes in Alpha.md.
    write_file(folder_ / "Nudge.md", "nudge\n");
    ASSERT_GT(app_.wait_for(before + 1).size(), before);
    EXPECT_EQ(body(id_), both);
    const std::string file = read_file(note_file_);
    // The five characters searched for are the closing fence, its line feed and an empty line; the
    // note's body starts right behind them.
    EXPECT_EQ(file.substr(file.find("---\n\n") + 5), both);
  }
}

TEST_F(FolderWatchTest, StopEndsTheWatchAndKeepsTheLastEventTime) {
  start();
  write_file(note_file_, front_matter(id_, "Alpha", "seen\n"));
  touch_later(note_file_);
  // Waits for the first import to end, so that the stop below cannot cut it off and the event time
  // is already recorded.
  app_.wait_for(1);
  const auto last = sync::auto_sync_status(handles_).last_watch_event_at;
  ASSERT_TRUE(last);
  sync::stop_watch(handles_);
  write_file(note_file_, front_matter(id_, "Alpha", "not seen\n"));
  touch_later(note_file_);
  // One event is already in the log; a second within 2 s would mean the stopped watch still
  // reacts.
  EXPECT_TRUE(app_.stays_at(1, 2s));
  EXPECT_EQ(body(id_), "seen\n");
  const auto status = sync::auto_sync_status(handles_);
  EXPECT_FALSE(status.watch_running);
  EXPECT_FALSE(status.watch_path);
  EXPECT_EQ(status.last_watch_event_at, last);
}

TEST_F(FolderWatchTest, TheWatchedFolderRemovedIsReportedAsAnError) {
  start();
  std::filesystem::remove_all(folder_);
  EXPECT_EQ(only_event(0), (json{{"error", "the watched folder is gone: " + folder_.string()}}));
  // Losing the folder is reported but does not end the watch in the status; that takes stop_watch
  // or a failed start.
  EXPECT_TRUE(sync::auto_sync_status(handles_).watch_running);
}

TEST_F(FolderWatchTest, WithNoVaultOpenAChangeReportsLocked) {
  start();
  state_.close();
  write_file(note_file_, "changed while locked\n");
  EXPECT_EQ(only_event(0), (json{{"ok", false}, {"reason", "locked"}}));
  // The event time is set although nothing could be imported: it dates the folder event, not a
  // successful import.
  EXPECT_TRUE(sync::auto_sync_status(handles_).last_watch_event_at);
}

TEST_F(FolderWatchTest, AMissingFolderFailsWithTheWatchersTextAndIsStillRecorded) {
  // A good watch runs first, so the checks below also show that a failed start leaves no earlier
  // watch marked as running.
  start();
  const auto missing = dir_ / "missing";
  auto started = sync::start_watch(app_, state_, handles_, missing.string());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "No path was found. about [\"" + missing.string() + "\"]");
  const auto status = sync::auto_sync_status(handles_);
  EXPECT_FALSE(status.watch_running);
  EXPECT_EQ(status.watch_path, missing.string());
}

TEST(WatchFilter, OnlyMarkdownFilesOutsideHiddenFoldersCount) {
  // The ending is matched with case, and a dot at the start of any folder name hides the file,
  // even in a folder above the watched one, as the /home/.hidden case shows.
  const std::pair<const char*, bool> cases[] = {
      {"/w/note.md", true},
      {"/w/sub/deeper/note.md", true},
      {"/w/note.conflict.md", true},
      {"/w/note.MD", false},
      {"/w/note.md.swp", false},
      {"/w/.note.md", false},
      {"/w/.quorvel-baseline/id.md", false},
      {"/w/.quorvel-export-manifest.json", false},
      {"/home/.hidden/w/note.md", false},
      {"/w/.\xff/note.md", true},  // a name that is not UTF-8 is not read as hidden
  };
  for (const auto& [path, counts] : cases) EXPECT_EQ(sync::counts_as_note_file(path), counts) << path;
}

}  // namespace
}  // namespace quorvel::test
