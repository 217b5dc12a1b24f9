// A block of 32-bit pixels taken straight from the system: it goes back to
// the system the moment it is let go of or resized, instead of staying in
// the C heap, and an allocation that fails is a return value, not an
// exception. What windows' front images are made of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumette {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  ~PixelBuffer();
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;

  // Exactly `count` pixels, their values unspecified: the block is kept when
  // it already has that size, else replaced by a new one. False, with the
  // buffer as it was, when the memory cannot be had.
  bool resize(std::size_t count) noexcept;
  // `count` pixels of `value`; false as for resize().
  bool assign(std::size_t count, std::uint32_t value) noexcept;
  void clear() noexcept;
  void swap(PixelBuffer& other) noexcept;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint32_t* data() { return data_; }
  const std::uint32_t* data() const { return data_; }
  std::uint32_t& operator[](std::size_t i) { return data_[i]; }
  std::uint32_t operator[](std::size_t i) const { return data_[i]; }
  const std::uint32_t* begin() const { return data_; }
  const std::uint32_t* end() const { return data_ + size_; }
  std::uint32_t front() const { return data_[0]; }
  std::uint32_t back() const { return data_[size_ - 1]; }

 private:
  std::uint32_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace lumette
