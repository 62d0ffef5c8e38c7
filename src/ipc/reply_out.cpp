#include "ipc/reply_out.hpp"

namespace quorvel::ipc {

void ReplyOut::value_written() {
  if (!parts_ || text_.size() < kPartBytes) return;
  parts_(writer_.hand_over());
  // Room for one part and the value that crosses its end, so a part is never grown step by step.
  text_.reserve(kPartBytes + kPartBytes / 4);
}

}  // namespace quorvel::ipc
