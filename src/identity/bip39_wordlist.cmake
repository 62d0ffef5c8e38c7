# The BIP39 English word list is data we take from Debian's python3-mnemonic, check against its
# published SHA-256, and compile into the identity library.
set(QUORVEL_BIP39_WORDLIST "/usr/lib/python3/dist-packages/mnemonic/wordlist/english.txt"
    CACHE FILEPATH "BIP39 English word list (package python3-mnemonic)")
set(bip39_sha256 "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda")

if(NOT EXISTS "${QUORVEL_BIP39_WORDLIST}")
  message(FATAL_ERROR "BIP39 word list not found at ${QUORVEL_BIP39_WORDLIST}: install python3-mnemonic")
endif()
file(SHA256 "${QUORVEL_BIP39_WORDLIST}" bip39_actual)
if(NOT bip39_actual STREQUAL bip39_sha256)
  message(FATAL_ERROR "BIP39 word list ${QUORVEL_BIP39_WORDLIST} has SHA-256 ${bip39_actual}, expected ${bip39_sha256}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVEL_BIP39_WORDLIST}")

file(STRINGS "${QUORVEL_BIP39_WORDLIST}" bip39_words)
list(LENGTH bip39_words bip39_count)
if(NOT bip39_count EQUAL 2048)
  message(FATAL_ERROR "BIP39 word list has ${bip39_count} words, expected 2048")
endif()
list(JOIN bip39_words "\",\n    \"" bip39_body)
set(bip39_source "${CMAKE_CURRENT_BINARY_DIR}/bip39_english.cpp")
file(CONFIGURE OUTPUT "${bip39_source}" @ONLY CONTENT [=[
// Generated from the BIP39 English word list; do not edit.
#include "identity/bip39_english.hpp"

namespace quorvel::recovery {

const std::array<std::string_view, kWordCount> kEnglishWords = {
    "@bip39_body@",
};

}  // namespace quorvel::recovery
]=])
target_sources(quorvel_identity PRIVATE "${bip39_source}")
