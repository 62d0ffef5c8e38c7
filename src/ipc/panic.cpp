/*
 * Reports failures nobody handled: panic() throws, a catch site describes the exception with
 * panic_info_from_current_exception(), and report_panic() passes that description to the installed
 * hook or the default one. The hook is one pointer shared by all threads under hook_mutex, null
 * while the default applies.
 */
#include "ipc/panic.hpp"

#include <fmt/core.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace quorvel::ipc {
namespace {

void default_hook(const PanicInfo& info) {
  char name[32] = "<unnamed>";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::string text = fmt::format("thread '{}' panicked at {}:{}:{}", name, info.file, info.line, info.column);
  text += info.message ? ":\n" + *info.message + "\n" : "\n";
  // One write for the whole text keeps it from being mixed with other threads' output.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::mutex hook_mutex;
std::shared_ptr<const PanicHook> installed_hook;

// The returned copy keeps the hook alive while it runs, even if another thread replaces it
// meanwhile.
std::shared_ptr<const PanicHook> current_hook() {
  std::lock_guard lock(hook_mutex);
  return installed_hook;
}

}  // namespace

void panic(const std::string& message, std::source_location where) { throw Panic(message, where); }

PanicHook take_panic_hook() {
  std::lock_guard lock(hook_mutex);
  std::shared_ptr<const PanicHook> previous = std::move(installed_hook);
  installed_hook.reset();
  if (!previous) return default_hook;
  return *previous;
}

void set_panic_hook(PanicHook hook) {
  auto shared = std::make_shared<const PanicHook>(std::move(hook));
  std::lock_guard lock(hook_mutex);
  installed_hook = std::move(shared);
}

void report_panic(const PanicInfo& info) {
  // The hook runs outside the lock, so a panicking hook or a slow disk holds up no other thread.
  auto hook = current_hook();
  if (hook) {
    (*hook)(info);
  } else {
    default_hook(info);
  }
}

PanicInfo panic_info_from_current_exception(std::source_location caught_at) {
  PanicInfo info{caught_at.file_name(), caught_at.line(), caught_at.column(), std::nullopt};
  try {
    // Rethrows the exception being handled to find its type; called with none being handled, this
    // would end the program.
    throw;
  } catch (const Panic& raised) {
    info = {raised.where().file_name(), raised.where().line(), raised.where().column(), raised.what()};
  } catch (const std::exception& error) {
    info.message = error.what();
  } catch (...) {
  }
  return info;
}

}  // namespace quorvel::ipc
