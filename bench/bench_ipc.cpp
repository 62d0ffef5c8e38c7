// Command round trip through the registry as the window sees it: the body text is parsed, the
// arguments decoded, the handler run and its result encoded. Small and 1 MB note bodies.
#include <benchmark/benchmark.h>

#include "ipc/registry.hpp"
#include "support/fake_env.hpp"
#include "support/memory_credential_store.hpp"
#include "support/temp_dir.hpp"
#include "vault/app_state.hpp"

namespace {

using namespace quorvel;

class NullApp : public ipc::AppHandle {
 public:
  std::optional<std::filesystem::path> data_dir() const override { return std::nullopt; }
  keychain::CredentialStore& credentials() override { return credentials_; }
  std::filesystem::path log_dir() const override { return "/nonexistent"; }
  void emit(std::string_view, const nlohmann::json&) override {}
  Env& env() override { return env_; }

 private:
  keychain::MemoryCredentialStore credentials_;
  test::FakeEnv env_;
};

// Rows shaped like "save_note" (five arguments in, an id out) and "load_note" (an id in, the
// whole note out), with handlers that do no storage work, so the figure is the registry's own.
std::vector<ipc::CommandRow> bench_table(const std::string& stored_body) {
  return {
      ipc::command(
          "save_note", ipc::Run::Sync,
          [](ipc::Context&, std::optional<std::string> id, std::string, std::string body,
             std::optional<std::string>, std::optional<std::vector<std::string>>) -> std::expected<std::string, std::string> {
            benchmark::DoNotOptimize(body.data());
            return id.value_or("0b5a6a62-3f2e-4a8e-9a53-2f8b8f7f2c11");
          },
          ipc::OptionalText{"id"}, ipc::Text{"title"}, ipc::Text{"body"}, ipc::OptionalText{"folderId"},
          ipc::OptionalTextList{"tags"}),
      ipc::command(
          "load_note", ipc::Run::Sync,
          [&stored_body](ipc::Context&, std::string id) -> std::expected<nlohmann::json, std::string> {
            return nlohmann::json{{"id", id}, {"title", "A note"}, {"body", stored_body}, {"tags", {"a", "b"}},
                                  {"revision", 7}, {"pinned", false}};
          },
          ipc::Text{"id"}),
  };
}

std::string note_body(std::size_t bytes) {
  std::string body;
  const std::string line = "A line of *Markdown* with a [[Wiki link]] and \"quotes\" — ünïcode.\n";
  while (body.size() < bytes) body += line;  // whole lines, so the text stays valid UTF-8
  return body;
}

void run_save(benchmark::State& state, std::size_t bytes) {
  vault::AppState app_state;
  NullApp app;
  std::string stored;
  ipc::Registry registry(bench_table(stored), {app_state, app});
  std::string request = nlohmann::json{{"id", nullptr}, {"title", "A note"}, {"body", note_body(bytes)},
                                       {"folderId", nullptr}, {"tags", {"a", "b"}}}
                            .dump();
  for (auto _ : state) {
    ipc::Reply reply = registry.call("save_note", ipc::Payload::from_body(request));
    benchmark::DoNotOptimize(reply.json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}

void run_load(benchmark::State& state, std::size_t bytes) {
  vault::AppState app_state;
  NullApp app;
  std::string stored = note_body(bytes);
  ipc::Registry registry(bench_table(stored), {app_state, app});
  const std::string request = R"({"id":"0b5a6a62-3f2e-4a8e-9a53-2f8b8f7f2c11"})";
  std::size_t reply_size = 0;
  for (auto _ : state) {
    ipc::Reply reply = registry.call("load_note", ipc::Payload::from_body(request));
    reply_size = reply.json.size();
    benchmark::DoNotOptimize(reply.json.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply_size));
}

// The floor: copying the request text once, which any transport must do.
void copy_floor(benchmark::State& state, std::size_t bytes) {
  std::string request = note_body(bytes);
  for (auto _ : state) {
    std::string copy = request;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}

BENCHMARK_CAPTURE(run_save, small_note_200B, 200);
BENCHMARK_CAPTURE(run_save, note_1MB, 1 << 20);
BENCHMARK_CAPTURE(run_load, small_note_200B, 200);
BENCHMARK_CAPTURE(run_load, note_1MB, 1 << 20);
BENCHMARK_CAPTURE(copy_floor, copy_1MB, 1 << 20);

}  // namespace

BENCHMARK_MAIN();
