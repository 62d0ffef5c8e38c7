// The account sync's push of a large update log: 100,000 sealed rows sent in batches to a loopback
// sink, against one loopback request carrying the same bytes; then the pull count of those rows.
// Prints the times, their ratio, the request count and the bytes.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "common/time.hpp"
#include "common/uuid.hpp"
#include "keychain/credential_store.hpp"
#include "net/http_client.hpp"
#include "seal/seal.hpp"
#include "support/memory_credential_store.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/cloud/settings.hpp"
#include "sync/cloud/transfer.hpp"
#include "support/loopback_env.hpp"
#include "timing.hpp"

namespace {

using namespace quorvel;

// Also the expected result: the exit code at the end compares the push and pull counts with it.
constexpr int kRows = 100'000;

using test::LoopbackEnv;

// Accepts uploads and counts them; answers a pull with every row it was sent.
struct Sink {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::size_t requests = 0;
  std::size_t bytes = 0;
  std::string rows;  // the uploaded arrays' elements, joined

  // The handlers run on the server's own threads, so they take the mutex before touching the
  // counters or the stored rows.
  Sink() {
    server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      ++requests;
      bytes += req.body.size();
      // A body of two bytes or fewer, such as "[]", carries no rows. From "[1,2]" the middle three
      // bytes are kept; a following "[3]" adds a comma and its one byte, giving "1,2,3".
      if (req.body.size() > 2) {
        if (!rows.empty()) rows += ',';
        rows.append(req.body, 1, req.body.size() - 2);
      }
      res.status = 201;
    });
    server.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      res.set_content("[" + rows + "]", "application/json");
    });
    // Binding comes before the thread starts, so the port is known at once and the constructor can
    // wait until the server is running. A request sent after construction therefore finds a
    // listener.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Sink() {
    // The stop must come first: the thread sits in the listen call, and joining it while the
    // server still runs would block forever.
    server.stop();
    thread.join();
  }
  void reset() {
    std::lock_guard lock(mutex);
    requests = 0;
    bytes = 0;
    rows.clear();
  }
};

}  // namespace

int main() {
  test::TempDir dir;
  vault::AppState state;
  state.install(test::open_session(dir / "bench.sqlite"));
  state.with_session([&](vault::VaultSession* s) {
    const std::string note = new_uuid();
    (void)s->db.execute("INSERT INTO notes(id, title, tags, doc_snapshot, rev, created_at, updated_at) "
                        "VALUES(?1, 'n', '', x'00', 1, 0, 0)",
                        note);
    (void)s->db.transaction([&]() -> store::DbResult<void> {
      // All rows go in under one transaction, so the fill does not pay for 100,000 commits.
      const std::string body(60, 'u');
      for (int i = 0; i < kRows; ++i) {
        // The revision sealed into the associated data is the one stored in the row's rev column,
        // i + 1, so the first row has 1 in both places.
        auto blob = seal::encrypt(s->key, as_bytes(body), seal::delta_associated_data(note, i + 1));
        auto added = s->db.execute(
            "INSERT INTO note_updates(id, note_id, device_id, rev, update_ct, created_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
            new_uuid(), note, s->device_id, std::int64_t{i + 1}, *blob, std::int64_t{1'000 + i});
        // A failed insert ends the fill early. The result is dropped here, but the shortfall shows
        // at the end as a count other than kRows.
        if (!added) return added;
      }
      return {};
    });
  });

  Sink sink;
  LoopbackEnv env;
  keychain::MemoryCredentialStore store;
  const std::string base = "http://127.0.0.1:" + std::to_string(sink.port);
  (void)sync::sync_save_config(store, base, "anon");
  (void)sync::save_session(store, sync::SyncSession{"token", "refresh", "user-1", "a@b.c", 0});
  sync::HttpClient client{env};

  std::int64_t sent = 0;
  std::size_t requests = 0;
  std::size_t bytes = 0;
  // Clearing the sink inside the timed work leaves it with the rows, requests and bytes of the
  // last run instead of the sum of the runs.
  const double push_ms = bench::median_ms(3, [&] {
    sink.reset();
    sent = sync::sync_push_now(state, store, client).value_or(-1);
    requests = sink.requests;
    bytes = sink.bytes;
  });
  // Wraps the joined elements in one pair of brackets, so the batches become a single JSON array.
  // It must be built before the single requests below add their own copies to the sink.
  const std::string one_body = "[" + sink.rows + "]";

  const double one_ms = bench::median_ms(3, [&] {
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/rest/v1/sync_note_updates?on_conflict=id";
    // No wait for "100 Continue": the best case of one request.
    request.headers = {{"Content-Type", "application/json"}, {"Expect", ""}};
    request.body = one_body;
    request.max_reply_bytes = 1 << 20;
    (void)net::send(request);
  });

  // The single requests appended their rows to the sink as well. Clearing it and pushing once more
  // leaves one copy of the log for the pull to count.
  sink.reset();
  (void)sync::sync_push_now(state, store, client);
  std::int64_t counted = 0;
  // A failed pull gives -1, which can't equal kRows.
  const double pull_ms = bench::median_ms(3, [&] { counted = sync::sync_pull_now(store, client, -1).value_or(-1); });

  std::printf("cloud push: %lld rows in %zu requests, %zu bytes, %.1f ms\n", static_cast<long long>(sent), requests,
              bytes, push_ms);
  std::printf("one loopback request of the same %zu bytes: %.1f ms\n", one_body.size(), one_ms);
  std::printf("push / one request: %.2fx (goal: under 3x; batches of %zu rows, not one request per row)\n",
              push_ms / one_ms, sync::kPushBatchRows);
  std::printf("cloud pull count: %lld rows, %zu bytes, %.1f ms\n", static_cast<long long>(counted), one_body.size(),
              pull_ms);
  // The exit code depends on the two counts alone; a slow push still returns 0.
  return sent == kRows && counted == kRows ? 0 : 1;
}
