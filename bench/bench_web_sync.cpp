// Web pull and push against the loopback stand-in of the web service: all notes new, nothing
// changed, and 1 % changed, with the bytes each run sends. The floor of a no-change pull is the
// work it cannot avoid: reading the vault text and unsealing every record.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "support/loopback_env.hpp"
#include "common/time.hpp"
#include "net/http_client.hpp"
#include "notes/notes.hpp"
#include "support/open_vault.hpp"
#include "support/temp_dir.hpp"
#include "sync/web/exchange.hpp"
#include "sync/json_write.hpp"
#include "sync/web/keys.hpp"
#include "sync/web/pull.hpp"
#include "sync/web/push.hpp"
#include "sync/web/records.hpp"
#include "sync/web/seal.hpp"
#include "sync/web/session.hpp"
#include "vault/vault_service.hpp"
#include "web_standin.hpp"
#include "web_sync_vault.hpp"

namespace {

using namespace quorvel;
using bench::body_of;
using bench::kPhrase;
using bench::must;
using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, and the double duration keeps
// fractions of a millisecond.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Counts the request bytes it sends.
class CountingEnv final : public test::LoopbackEnv {
 public:
  // Only bodies count, not headers or URLs, and a request is counted before it goes out, so a
  // failed one counts too.
  std::expected<HttpReply, HttpError> http(const HttpRequest& request, std::stop_token stop) override {
    sent_ += request.body.size();
    return LoopbackEnv::http(request, std::move(stop));
  }
  // Reading also resets the count, so each caller gets the bytes sent since the previous call.
  std::size_t take_sent() { return std::exchange(sent_, 0); }

 private:
  std::size_t sent_ = 0;
};

// Vaults a and b take the same identity, so what a pushes b can pull. The phases build on each
// other: each expects the sync state the one before it left, so they cannot be reordered freely.
void run(int count) {
  test::TempDir dir;
  test::WebStandin standin;
  standin.start();
  CountingEnv env;
  const sync::HttpClient client{env};
  vault::AppState a;
  vault::AppState b;
  a.install(test::open_session(dir / "a.sqlite", "bench", "vault-a"));
  b.install(test::open_session(dir / "b.sqlite", "bench", "vault-b"));
  must(vault::identity_set_from_phrase(a, kPhrase), "identity");
  must(vault::identity_set_from_phrase(b, kPhrase), "identity");

  // The fixed seed gives every run the same note bodies, which keeps results comparable.
  std::mt19937 random(42);
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(must(notes::save_note(a, {std::nullopt, fmt::format("Note {}", i), body_of(random, i), std::nullopt,
                                            std::nullopt}),
                       "save"));
  }
  auto line = [&](const char* what, double ms, std::size_t bytes, std::int64_t notes_sent) {
    fmt::print("{:>6} notes  {:<28} {:>9.1f} ms  {:>12} bytes sent  {:>6} note records\n", count, what, ms, bytes,
               notes_sent);
  };
  // Clears anything counted during setup, so the first line reports the push alone.
  env.take_sent();
  auto start = Clock::now();
  auto pushed = must(sync::web_push_vault(a, client, standin.base_url()), "push");
  line("push, all new", ms_since(start), env.take_sent(), pushed.pushed_notes);

  start = Clock::now();
  auto pulled = must(sync::web_pull_vault(b, client, standin.base_url()), "pull");
  line("pull, all new", ms_since(start), env.take_sent(), pulled.imported_notes);
  // Vault a pulls as well, untimed; its bytes are discarded next so they do not leak into the
  // figure for the repeated pulls.
  must(sync::web_pull_vault(a, client, standin.base_url()), "pull");
  env.take_sent();

  // On a shared machine single timings wander; the best of a few runs of each side is the ratio.
  constexpr int kRuns = 3;
  double unchanged_pull = 0;
  for (int run = 0; run < kRuns; ++run) {
    start = Clock::now();
    pulled = must(sync::web_pull_vault(b, client, standin.base_url()), "pull");
    const double ms = ms_since(start);
    // The first run sets the value, because a minimum taken against the initial 0 would stay 0.
    unchanged_pull = run == 0 ? ms : std::min(unchanged_pull, ms);
  }
  // The counter has gathered the bytes of all three pulls, so the division gives the mean for one,
  // rounded down.
  line("pull, nothing changed (best)", unchanged_pull, env.take_sent() / kRuns, pulled.imported_notes);

  // The floor: read the same vault text and unseal every note, nothing else.
  const std::string vault_text = *standin.vault_of(*standin.only_address());
  auto seed = a.with_session([](vault::VaultSession* s) { return sync::open_identity_seed(*s); });
  auto keys = sync::derive_keys_from_solana_seed(ByteView(seed->data(), seed->size()));
  // A view into keys, which therefore has to outlive the unsealing loop.
  const ByteView sym(keys->sym_key.data(), keys->sym_key.size());
  double floor_ms = 0;
  for (int run = 0; run < kRuns; ++run) {
    start = Clock::now();
    auto blob = sync::read_vault_blob(vault_text);
    std::size_t opened = 0;
    // A record that fails to open is left out of the count instead of stopping the run; the
    // mismatch is reported below, after the clock is read.
    for (const auto& note : blob->notes) opened += sync::decrypt_note(sym, note).has_value() ? 1 : 0;
    const double ms = ms_since(start);
    floor_ms = run == 0 ? ms : std::min(floor_ms, ms);
    if (opened != blob->notes.size()) fmt::print(stderr, "floor: {} of {} opened\n", opened, blob->notes.size());
  }
  line("unseal alone (floor, best)", floor_ms, 0, 0);
  start = Clock::now();
  auto fetched = sync::pull_vault_blob(client, standin.base_url(), *keys);
  line("fetch alone", ms_since(start), env.take_sent(), 0);
  (void)fetched;
  {
    // Wraps the vault text as a JSON string in an object, so parsing the reply can be timed
    // without any transfer. Building it stays outside the timed span.
    std::string reply = "{\"vault\":";
    sync::append_json_string(reply, vault_text);
    reply += "}";
    // Taken before the move, since a moved-from string has no dependable size.
    const std::size_t reply_bytes = reply.size();
    start = Clock::now();
    auto read = sync::read_pull_response(std::move(reply));
    // For the two parsing lines the bytes column holds the size of the text read, as nothing is
    // sent.
    line("read reply alone", ms_since(start), reply_bytes, 0);
    start = Clock::now();
    auto again = sync::read_vault_blob(vault_text);
    line("read vault text alone", ms_since(start), vault_text.size(), 0);
  }

  // Vault b has only pulled so far, so it has no edits of its own to push.
  start = Clock::now();
  pushed = must(sync::web_push_vault(b, client, standin.base_url()), "push");
  line("push, nothing changed", ms_since(start), env.take_sent(), pushed.pushed_notes);

  // Edits every hundredth note: 1000 notes give 10 edits, at indexes 0, 100 and so on to 900.
  // Below 100 notes nothing is edited. The generator has moved on, so the bodies get new words
  // while the titles stay the same.
  for (int i = 0; i < count / 100; ++i) {
    must(notes::save_note(a, {ids[static_cast<std::size_t>(i) * 100], fmt::format("Note {}", i * 100),
                              body_of(random, -i), std::nullopt, std::nullopt}),
         "edit");
  }
  start = Clock::now();
  pushed = must(sync::web_push_vault(a, client, standin.base_url()), "push");
  line("push, 1 % changed", ms_since(start), env.take_sent(), pushed.pushed_notes);
  // Has to follow the push from a, which puts the edits where b can fetch them.
  start = Clock::now();
  pulled = must(sync::web_pull_vault(b, client, standin.base_url()), "pull");
  line("pull, 1 % changed", ms_since(start), env.take_sent(), pulled.imported_notes);
  // Divides best by best: a 30 ms pull over a 12 ms floor prints 2.50.
  fmt::print("{:>6} notes  no-change pull / unseal floor: {:.2f} (goal under 3)\n\n", count,
             unchanged_pull / floor_ms);
}

}  // namespace

// With arguments, only those vault sizes.
int main(int argc, char** argv) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  std::vector<int> counts = {1000, 10000};
  if (argc > 1) counts.assign(1, std::atoi(argv[1]));
  for (int count : counts) run(count);
  return 0;
}
