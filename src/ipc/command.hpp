#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "ipc/app_handle.hpp"
#include "ipc/args.hpp"
#include "ipc/reply.hpp"
#include "ipc/reply_out.hpp"
#include "ipc/secret_args.hpp"

namespace quorvel::vault {
class AppState;  // vault/app_state.hpp
}

namespace quorvel::ipc {

enum class Run { Sync, Async };

// The values the core supplies to handlers itself; they outlive every command.
struct Context {
  vault::AppState& state;
  AppHandle& app;
};

struct CommandRow {
  std::string name;
  Run run = Run::Sync;
  // Decodes the arguments in order, calls the handler and encodes its result; with `secret` it
  // then overwrites the decoded arguments. A row made by streamed_command may hand its text on in
  // `parts` while it runs; every other row ignores them.
  std::function<Reply(Context&, const Payload&, bool secret, const ReplyParts& parts)> invoke;
  // The arguments are secrets: the registry wipes them and the payload once the reply is built.
  // Set by the command table, whose handlers for such rows take their texts by reference.
  bool secret = false;
};

namespace detail {

template <class... Kinds, std::size_t... I>
std::expected<std::tuple<typename Kinds::value_type...>, IpcError> decode_in_order(
    const ArgSource& args, const std::tuple<Kinds...>& kinds, std::index_sequence<I...>) {
  std::tuple<std::optional<typename Kinds::value_type>...> slots;
  std::optional<IpcError> failure;
  [[maybe_unused]] auto step = [&]<std::size_t N>() {
    if (failure) return;
    auto value = decode(args, std::get<N>(kinds));
    if (value) {
      std::get<N>(slots).emplace(std::move(*value));
    } else {
      failure = std::move(value.error());
    }
  };
  (step.template operator()<I>(), ...);
  if (failure) return std::unexpected(std::move(*failure));
  return std::tuple<typename Kinds::value_type...>{std::move(*std::get<I>(slots))...};
}

}  // namespace detail

// One row of the command table: the handler gets the context and the decoded arguments in the
// order given, and returns a std::expected whose error is a text or has message().
template <class Handler, class... Kinds>
CommandRow command(std::string name, Run run, Handler handler, Kinds... kinds) {
  auto invoke = [name, handler = std::move(handler), kinds = std::tuple<Kinds...>(kinds...)](
                    Context& context, const Payload& payload, bool secret, const ReplyParts&) -> Reply {
    ArgSource args{name, payload};
    auto values = detail::decode_in_order(args, kinds, std::index_sequence_for<Kinds...>{});
    if (!values) return Reply::rejected(values.error().message());
    Reply reply = reply_from(std::apply(
        [&](auto&&... decoded) { return handler(context, std::forward<decltype(decoded)>(decoded)...); },
        std::move(*values)));
    if (secret) wipe_values(*values);
    return reply;
  };
  return CommandRow{name, run, std::move(invoke)};
}

// A row whose handler writes its reply itself, value by value, into the ReplyOut it is given
// after the context, and returns a std::expected<void, …>: for lists so long that building them
// whole before any of them is sent would keep the page waiting.
template <class Handler, class... Kinds>
CommandRow streamed_command(std::string name, Run run, Handler handler, Kinds... kinds) {
  auto invoke = [name, handler = std::move(handler), kinds = std::tuple<Kinds...>(kinds...)](
                    Context& context, const Payload& payload, bool secret, const ReplyParts& parts) -> Reply {
    ArgSource args{name, payload};
    auto values = detail::decode_in_order(args, kinds, std::index_sequence_for<Kinds...>{});
    if (!values) return Reply::rejected(values.error().message());
    ReplyOut out(parts);
    auto written = std::apply(
        [&](auto&&... decoded) { return handler(context, out, std::forward<decltype(decoded)>(decoded)...); },
        std::move(*values));
    if (secret) wipe_values(*values);
    if (!written) return Reply::failed(error_text(written.error()));
    Reply reply;
    reply.json = out.rest();
    return reply;
  };
  return CommandRow{name, run, std::move(invoke)};
}

}  // namespace quorvel::ipc
