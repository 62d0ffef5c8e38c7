#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace quorvel {

// A few threads at most: the machine is shared with the window and the web view.
constexpr std::size_t kMaxWorkers = 4;

// How many threads for_each_block uses for `blocks` blocks.
inline std::size_t worker_count(std::size_t blocks) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::max<std::size_t>(1, std::min({blocks, kMaxWorkers, cores}));
}

// Calls work(block, worker) once for every block below `blocks`, spread over worker_count(blocks)
// threads, the calling one included; worker numbers are below that count. Each block must
// write only its own results, so that what comes out never depends on which thread ran it.
template <class Work>
void for_each_block(std::size_t blocks, Work&& work) {
  const std::size_t workers = worker_count(blocks);
  std::atomic<std::size_t> next{0};
  auto run = [&](std::size_t worker) {
    for (std::size_t block = next++; block < blocks; block = next++) work(block, worker);
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(workers - 1);
  for (std::size_t worker = 1; worker < workers; ++worker) helpers.emplace_back(run, worker);
  run(0);
}

// Calls work(index) once for every index below `count`, in blocks of `per_block` indexes spread as
// for_each_block spreads them; the same rule holds: each call writes only its own results.
template <class Work>
void for_each_index(std::size_t count, std::size_t per_block, Work&& work) {
  for_each_block((count + per_block - 1) / per_block, [&](std::size_t block, std::size_t) {
    const std::size_t end = std::min(count, (block + 1) * per_block);
    for (std::size_t index = block * per_block; index < end; ++index) work(index);
  });
}

}  // namespace quorvel
