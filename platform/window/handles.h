// The handle table: every handle the layer gives out (windows, menus, device
// contexts, bitmaps, rendering contexts, drop objects, stock objects) is an
// index with a generation. A stale or made-up handle finds nothing, so a call
// with one fails cleanly instead of touching freed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumette {

enum class ObjectKind : std::uint8_t {
  none,
  window,
  menu,
  dc,
  bitmap,
  gl_context,
  drop,
  brush,
  icon,
  instance,
  count_
};

// Base of every object the table owns. Each derived type names its kind as
// `static constexpr ObjectKind kind_of = ...;`.
struct Object {
  virtual ~Object() = default;
};

class HandleTable {
 public:
  std::uintptr_t insert(ObjectKind kind, std::unique_ptr<Object> object);
  Object* find(std::uintptr_t handle, ObjectKind kind) const;
  // Takes the object out; the handle is stale from here on.
  std::unique_ptr<Object> remove(std::uintptr_t handle, ObjectKind kind);
  std::size_t live(ObjectKind kind) const;
  // Every live handle of a kind, oldest slot first.
  std::vector<std::uintptr_t> handles_of(ObjectKind kind) const;

 private:
  struct Slot {
    std::uint32_t generation = 0;
    ObjectKind kind = ObjectKind::none;
    std::unique_ptr<Object> object;
  };
  static std::uintptr_t encode(std::uint32_t index, std::uint32_t generation);
  const Slot* slot_of(std::uintptr_t handle) const;

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_[static_cast<int>(ObjectKind::count_)] = {};
};

HandleTable& handle_table();

template <class T, class H>
T* from_handle(H handle) {
  return static_cast<T*>(handle_table().find(reinterpret_cast<std::uintptr_t>(handle), T::kind_of));
}

template <class H, class T>
H make_handle(std::unique_ptr<T> object) {
  return reinterpret_cast<H>(handle_table().insert(T::kind_of, std::move(object)));
}

}  // namespace lumette
