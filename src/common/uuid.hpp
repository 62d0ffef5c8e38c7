#pragma once

#include <string>

namespace quorvel {

// A random version-4 UUID in lower-case hyphenated text.
std::string new_uuid();

}  // namespace quorvel
