/*
 * Turns each kind of HTTP failure into one line of text with an "http: " prefix; only redirect and
 * transport failures include the detail.
 */
#include "common/env.hpp"

namespace quorvel {

std::string HttpError::message() const {
  switch (kind) {
    case Kind::RefusedScheme:
      return "http: only http and https addresses are allowed";
    case Kind::RefusedHeader:
      return "http: a header name or value contains a control character";
    case Kind::Timeout:
      return "http: timed out";
    case Kind::TooLarge:
      return "http: the reply is too large";
    case Kind::Cancelled:
      return "http: cancelled";
    case Kind::Redirect:
      return "http: redirect refused: " + detail;
    case Kind::Transport:
      return "http: " + detail;
  }
  // Covers a kind outside the enumerators, which the switch would let through.
  return "http: " + detail;
}

}  // namespace quorvel
