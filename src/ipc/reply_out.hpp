#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "ipc/json_writer.hpp"

namespace quorvel::ipc {

// Where a reply's text goes in parts while its command is still running; empty when the reply
// goes whole. Once a part has gone, the command's reply carries the rest of the text, or a failure
// that leaves the text unfinished.
using ReplyParts = std::function<void(std::string part)>;

// The text of a reply that its handler writes value by value. With parts to go to, the text
// written so far is handed on whenever it has grown past a part's size, so that a long list is
// on its way while the rest of it is still being read.
class ReplyOut {
 public:
  static constexpr std::size_t kPartBytes = std::size_t{64} << 10;

  explicit ReplyOut(const ReplyParts& parts) : parts_(parts), writer_(text_) {}
  ReplyOut(const ReplyOut&) = delete;
  ReplyOut& operator=(const ReplyOut&) = delete;

  JsonWriter& writer() { return writer_; }
  // Between two values of a long list.
  void value_written();
  // The text not yet handed on.
  std::string rest() { return writer_.hand_over(); }

 private:
  const ReplyParts& parts_;
  std::string text_;
  JsonWriter writer_;
};

}  // namespace quorvel::ipc
