/*
 * Defines the byte types shared by text, encoding and key-handling code. The view helpers
 * reinterpret memory without copying, while SecretBytes owns its buffer and passes it on only by
 * move.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The view borrows the text's memory and must not outlive it.
inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes to_bytes(std::string_view text) {
  auto view = as_bytes(text);
  return {view.begin(), view.end()};
}

// Overwrites memory in a way the optimiser may not drop.
void wipe(void* data, std::size_t size) noexcept;

// A byte buffer for key material: never copied implicitly, wiped when it dies or is cleared.
class SecretBytes {
 public:
  SecretBytes() = default;
  // Starts as size zero bytes, to be filled through data() or span().
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // Takes over the buffer itself, so no second copy of the secret is left behind; the source ends
  // up empty.
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      // The old secret must be wiped before its buffer is replaced.
      clear();
      bytes_ = std::move(other.bytes_);
      other.bytes_.clear();
    }
    return *this;
  }
  ~SecretBytes() { clear(); }

  void clear() noexcept {
    // Wiping comes first, because clearing the vector sets its size to zero.
    wipe(bytes_.data(), bytes_.size());
    bytes_.clear();
  }

  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  ByteView view() const { return bytes_; }
  std::span<std::uint8_t> span() { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace quorvel
