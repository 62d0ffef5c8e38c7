/*
 * Moves commands off the submitting thread through two queues, each with its own lock. submit
 * finds the row and queues a job; a worker runs it through the registry and hands the reply to
 * done. Jobs point at registry rows, so the registry must outlive the dispatcher and keep its rows
 * in place.
 */
#include "ipc/dispatcher.hpp"

#include <pthread.h>

#include "ipc/heap.hpp"

namespace quorvel::ipc {

Dispatcher::Dispatcher(Registry& registry, unsigned async_workers) : registry_(registry) {
  // Just one thread serves this queue; a second would break arrival order.
  threads_.emplace_back([this](std::stop_token stop) {
    pthread_setname_np(pthread_self(), "commands");
    work(sync_queue_, stop);
  });
  for (unsigned i = 0; i < async_workers; ++i) {
    threads_.emplace_back([this](std::stop_token stop) {
      pthread_setname_np(pthread_self(), "async-commands");
      work(async_queue_, stop);
    });
  }
}

Dispatcher::~Dispatcher() {
  // Stops every thread before the first join. threads_ is declared last, so the joins happen while
  // the queues still exist.
  for (auto& thread : threads_) thread.request_stop();
  sync_queue_.ready.notify_all();
  async_queue_.ready.notify_all();
  // jthread joins; a command still running finishes first, queued ones are dropped with the process.
}

void Dispatcher::submit(std::string name, Payload payload, Done done, ReplyParts parts) {
  const CommandRow* row = registry_.find(name);
  if (row == nullptr) {
    done(Reply::rejected(IpcError::not_found(std::move(name)).message()));
    return;
  }
  push(row->run == Run::Sync ? sync_queue_ : async_queue_, Job{row, std::move(payload), std::move(done), std::move(parts)});
}

bool Dispatcher::secret(std::string_view name) const {
  const CommandRow* row = registry_.find(name);
  return row != nullptr && row->secret;
}

void Dispatcher::push(Queue& queue, Job job) {
  {
    std::lock_guard lock(queue.mutex);
    queue.jobs.push_back(std::move(job));
  }
  queue.ready.notify_one();
}

void Dispatcher::work(Queue& queue, std::stop_token stop) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(queue.mutex);
      queue.ready.wait(lock, stop, [&] { return !queue.jobs.empty(); });
      // The wait also ends on a stop, perhaps with an empty queue, so this precedes front().
      if (stop.stop_requested()) return;
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    Reply reply = registry_.run(*job.row, job.payload, job.parts);
    // Read before the reply is moved away.
    const std::size_t reply_bytes = reply.json.size();
    job.done(std::move(reply));
    // Frees the payload and callbacks first, so the trim can return their memory too.
    job = {};
    release_freed_heap(reply_bytes);
  }
}

}  // namespace quorvel::ipc
