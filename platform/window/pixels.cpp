// PixelBuffer: anonymous mappings of their own, one per buffer.
#include "window/pixels.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace lumette {
namespace {

// Does no overflow check of its own; resize() tests the count before it gets here.
std::size_t bytes_of(std::size_t count) {
  return count * sizeof(std::uint32_t);
}

}  // namespace

PixelBuffer::~PixelBuffer() {
  clear();
}

// The source is left null and empty, so its destructor unmaps nothing.
PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  // A self-move must skip clear(), which would unmap the very pixels being kept.
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool PixelBuffer::resize(std::size_t count) noexcept {
  if (count == size_) return true;
  // Handled apart because mmap refuses a length of zero.
  if (count == 0) {
    clear();
    return true;
  }
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) return false;
  void* block = mmap(nullptr, bytes_of(count), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  // The old block goes once the new one is in hand, so a failed mapping leaves the buffer
  // untouched; for a moment both are mapped.
  clear();
  data_ = static_cast<std::uint32_t*>(block);
  size_ = count;
  return true;
}

bool PixelBuffer::assign(std::size_t count, std::uint32_t value) noexcept {
  if (!resize(count)) return false;
  std::fill(data_, data_ + size_, value);
  return true;
}

void PixelBuffer::clear() noexcept {
  // munmap needs the mapped length, so size_ is reset afterwards.
  if (data_) munmap(data_, bytes_of(size_));
  data_ = nullptr;
  size_ = 0;
}

void PixelBuffer::swap(PixelBuffer& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
}

}  // namespace lumette
