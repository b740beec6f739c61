// Buffers for secret material: every block they release is zeroed first, and so are the
// inline bytes of a short string, spare capacity and the source of a move. Not copyable;
// clone() makes a deliberate copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zuvek {

// Overwrites n bytes with zeros in a way the compiler may not drop.
void wipe_bytes(void* data, std::size_t n);

// Zeroes a plain string's bytes, spare capacity included, then empties it.
void wipe_string(std::string& text);

template <class T>
struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() = default;
  template <class U>
  ZeroingAllocator(const ZeroingAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) {
    wipe_bytes(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const ZeroingAllocator<U>&) const { return true; }
};

class SecretString {
 public:
  using Inner = std::basic_string<char, std::char_traits<char>, ZeroingAllocator<char>>;

  SecretString() = default;
  explicit SecretString(std::string_view text) : text_(text.data(), text.size()) {}
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  SecretString& operator=(SecretString&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = std::move(other.text_);
      other.wipe();
    }
    return *this;
  }
  ~SecretString() { wipe(); }

  SecretString clone() const { return SecretString(view()); }

  std::string_view view() const { return {text_.data(), text_.size()}; }
  operator std::string_view() const { return view(); }
  const char* data() const { return text_.data(); }
  char* data() { return text_.data(); }
  const char* c_str() const { return text_.c_str(); }
  std::size_t size() const { return text_.size(); }
  std::size_t capacity() const { return text_.capacity(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  char& operator[](std::size_t i) { return text_[i]; }

  void reserve(std::size_t n) { text_.reserve(n); }
  void resize(std::size_t n) { text_.resize(n); }
  void append(std::string_view more) { text_.append(more.data(), more.size()); }
  void push_back(char c) { text_.push_back(c); }
  // Drops the first n bytes in place; the bytes left past the end are wiped with the buffer.
  void erase_front(std::size_t n) { text_.erase(0, n); }
  SecretString& operator+=(std::string_view more) { append(more); return *this; }
  SecretString& operator+=(char c) { push_back(c); return *this; }
  // Zeroes every byte, the inline buffer of a short string included, and empties the text.
  void wipe() {
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }

  friend bool operator==(const SecretString& a, const SecretString& b) { return a.view() == b.view(); }
  friend bool operator==(const SecretString& a, std::string_view b) { return a.view() == b; }

 private:
  Inner text_;
};

class SecretBytes {
 public:
  using Inner = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

  SecretBytes() = default;
  explicit SecretBytes(std::size_t n) : bytes_(n) {}
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.wipe();
    }
    return *this;
  }
  ~SecretBytes() { wipe(); }

  SecretBytes clone() const { return SecretBytes(span()); }

  std::span<const std::uint8_t> span() const { return {bytes_.data(), bytes_.size()}; }
  std::span<std::uint8_t> span() { return {bytes_.data(), bytes_.size()}; }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }

  void reserve(std::size_t n) { bytes_.reserve(n); }
  void resize(std::size_t n) { bytes_.resize(n); }
  void append(std::span<const std::uint8_t> more) { bytes_.insert(bytes_.end(), more.begin(), more.end()); }
  void push_back(std::uint8_t b) { bytes_.push_back(b); }
  void wipe() {
    wipe_bytes(bytes_.data(), bytes_.capacity());
    bytes_.clear();
  }

  friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
    return a.size() == b.size() && std::equal(a.bytes_.begin(), a.bytes_.end(), b.bytes_.begin());
  }

 private:
  Inner bytes_;
};

// A fixed buffer for secret bytes, meant for the stack: zeroed when it goes out of scope.
template <std::size_t N>
class WipedBuffer {
 public:
  WipedBuffer() = default;
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  ~WipedBuffer() { wipe_bytes(bytes_, N); }

  char* data() { return bytes_; }
  static constexpr std::size_t size() { return N; }
  std::span<char> span() { return {bytes_, N}; }

 private:
  char bytes_[N];
};

}  // namespace zuvek
