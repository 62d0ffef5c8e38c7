#pragma once

#include <string>
#include <string_view>

namespace quorvel::store {

// Makes user text match itself literally inside a LIKE pattern that ends with ESCAPE '\'.
std::string escape_like(std::string_view text);

}  // namespace quorvel::store
