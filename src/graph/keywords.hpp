#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::graph {

// Full Unicode lower-case mapping (one character may become several).
std::string lower_case(std::string_view text);

// Maximal runs of characters that are not Unicode White_Space.
std::vector<std::string_view> split_words(std::string_view text);
std::int64_t count_words(std::string_view text);

// Equal for two texts that differ only in letter case and in white space between words.
std::uint64_t content_hash(std::string_view text);

// Lower-cased pieces between characters that are neither alphabetic nor numeric, longer than
// three bytes and not stop words; sorted by bytes, each once.
std::vector<std::string> tokenize_keywords(std::string_view text);

// The same pieces of a title, stop words kept; sorted by bytes, each once.
std::vector<std::string> title_words(std::string_view title);

// The pieces of both kinds above in a text already lower-cased, in text order and as often as
// they occur: views into `lower`.
std::vector<std::string_view> long_pieces(std::string_view lower, bool drop_stop_words);

}  // namespace quorvel::graph
