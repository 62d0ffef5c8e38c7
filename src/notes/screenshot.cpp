/*
 * Runs the environment's region capture and replies with the image as standard base64 text; a
 * capture without an image is a success holding no value.
 */
#include "common/base64.hpp"
#include "common/bytes.hpp"
#include "notes/attachments.hpp"

namespace quorvel::notes {

CmdResult<std::optional<std::string>> capture_screenshot(Env& env) {
  auto shot = env.capture_screen_region();
  if (!shot) return std::unexpected(CmdError::message(shot.error()));
  if (!*shot) return std::optional<std::string>{};
  return std::optional<std::string>(base64_encode_standard(as_bytes(**shot)));
}

}  // namespace quorvel::notes
