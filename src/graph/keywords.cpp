/*
 * Cuts text into words or keywords, lower-cases it and hashes it. for_each_word cuts at white
 * space and serves the word count and the content hash, while long_pieces cuts at every character
 * that is not alphanumeric and serves keywords and title words. long_pieces needs text that has
 * been through lower_case, as the stop words are compared in lower case. The views from
 * split_words and long_pieces point into their argument, which must outlive them.
 */
#include "graph/keywords.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "common/siphash.hpp"
#include "common/text.hpp"

namespace quorvel::graph {
namespace {

constexpr std::array<std::string_view, 55> stop_words = {
    "the",  "a",    "an",   "and", "or",   "but",  "of",    "to",    "in",    "on",     "at",
    "for",  "with", "is",   "are", "was",  "were", "be",    "been",  "being", "have",   "has",
    "had",  "do",   "does", "did", "this", "that", "these", "those", "it",    "its",    "i",
    "you",  "he",   "she",  "we",  "they", "them", "my",    "your",  "our",   "by",     "as",
    "from", "so",   "if",   "not", "no",   "yes",  "can",   "will",  "would", "should", "could"};

bool is_stop_word(std::string_view word) {
  // The length of "should"; it has to grow with the list, or a longer stop word would never be
  // matched.
  constexpr std::size_t kLongestStopWord = 6;
  if (word.size() > kLongestStopWord) return false;
  return std::find(stop_words.begin(), stop_words.end(), word) != stop_words.end();
}

bool is_alphanumeric(UChar32 c) {
  // U8_NEXT yields a negative value for ill-formed bytes, which therefore separate pieces.
  if (c < 0) return false;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t block = 0;
    std::memcpy(&block, text.data() + at, 8);
    // Tests the top bit of eight bytes at once; the mask is the same for each byte, so byte order
    // does not matter.
    if (block & 0x8080808080808080ULL) return false;
  }
  for (; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
  }
  return true;
}

// Calls `word` with each maximal run of characters that are not Unicode White_Space.
template <typename OnWord>
void for_each_word(std::string_view text, OnWord&& word) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t start = -1;
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t here = at;
    bool blank = false;
    if (s[at] < 0x80) {
      // The White_Space characters below 0x80: tab, line feed, vertical tab, form feed, carriage
      // return and space.
      const std::uint8_t c = s[at++];
      blank = c == ' ' || (c >= '\t' && c <= '\r');
    } else {
      UChar32 c = 0;
      U8_NEXT(s, at, length, c);
      // Ill-formed bytes are not blank here, so they stay part of a word.
      blank = c >= 0 && u_isUWhiteSpace(c);
    }
    // `here` is where the current character begins, so the word ends before it. In "ab  c" the
    // first space reports bytes 0 to 2, the second finds no open word, and "c" is reported after
    // the loop.
    if (blank && start >= 0) {
      word(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(here - start)));
      start = -1;
    } else if (!blank && start < 0) {
      start = here;
    }
  }
  if (start >= 0) word(text.substr(static_cast<std::size_t>(start)));
}

std::vector<std::string> sorted_once(const std::vector<std::string_view>& pieces) {
  // Copies the pieces, so the result does not depend on the text they were cut from.
  std::vector<std::string> out(pieces.begin(), pieces.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

struct CaseMapClose {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

std::string lower_case(std::string_view text) {
  // Below 0x80 the full mapping is the plain one, A-Z to a-z.
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Opened once per thread and closed when the thread ends.
  thread_local const std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapClose>(ucasemap_open("", 0, &status));
  }();
  std::string out(text.size() + 16, '\0');
  // Lower-casing can lengthen text: U+0130 grows from two bytes to three. Twenty of them are 40
  // bytes, the first buffer holds 56, and the overflow reports 60, which the second attempt
  // allocates.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                             static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written), '\0');
      continue;
    }
    // A failed mapping gives the text back unchanged. An exact fit without room for a terminator
    // is only a warning and passes.
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return std::string(text);
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  for_each_word(text, [&](std::string_view word) { words.push_back(word); });
  return words;
}

std::int64_t count_words(std::string_view text) {
  std::int64_t count = 0;
  for_each_word(text, [&](std::string_view) { ++count; });
  return count;
}

std::uint64_t content_hash(std::string_view text) {
  std::string joined;
  joined.reserve(text.size() + 1);
  for_each_word(text, [&](std::string_view word) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  });
  // "A  b" and " a B" both become "a b" here. Blank texts all share one hash, so callers must tell
  // them apart from real duplicates.
  std::string bytes = lower_case(joined);
  bytes.push_back('\xff');
  return siphash13(0, 0, bytes);
}

// "code_path with" gives "code" and "path", and also "with" when stop words are kept.
std::vector<std::string_view> long_pieces(std::string_view lower, bool drop_stop_words) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(lower.data());
  const auto length = static_cast<std::int32_t>(lower.size());
  std::vector<std::string_view> pieces;
  std::int32_t start = 0;
  std::int32_t at = 0;
  auto flush = [&](std::int32_t end) {
    const std::string_view piece(lower.data() + start, static_cast<std::size_t>(end - start));
    // The length is in bytes, so two letters of two bytes each pass while three ASCII letters do
    // not. Neighbouring separators give an empty piece, which is dropped here too.
    if (piece.size() > 3 && !(drop_stop_words && is_stop_word(piece))) pieces.push_back(piece);
  };
  while (at < length) {
    const std::int32_t here = at;
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
    if (!is_alphanumeric(c)) {
      flush(here);
      start = at;
    }
  }
  flush(length);
  return pieces;
}

std::vector<std::string> tokenize_keywords(std::string_view text) {
  // The lower-cased temporary lives until the end of this statement, by when sorted_once has
  // copied the pieces.
  return sorted_once(long_pieces(lower_case(text), true));
}

std::vector<std::string> title_words(std::string_view title) {
  return sorted_once(long_pieces(lower_case(title), false));
}

}  // namespace quorvel::graph
