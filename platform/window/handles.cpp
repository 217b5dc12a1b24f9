/*
 * Hands out handles and resolves them to the objects it owns. insert fills a freed or new slot and
 * changes its generation; find and remove both go through slot_of, which turns down a handle whose
 * slot is empty or has a different generation. remove empties the slot and puts its index on the
 * free list for a later insert. handle_table() gives its callers one shared table, built on first
 * use.
 */
#include "window/handles.h"

namespace lumette {

// Slot index in the low 32 bits (plus one, so no handle is 0), generation in
// the high bits. Generations start at 1, so small integers are never handles.
std::uintptr_t HandleTable::encode(std::uint32_t index, std::uint32_t generation) {
  return (static_cast<std::uintptr_t>(generation) << 32) | (static_cast<std::uintptr_t>(index) + 1);
}

const HandleTable::Slot* HandleTable::slot_of(std::uintptr_t handle) const {
  const std::uint64_t low = handle & 0xffffffffu;
  const std::uint64_t generation = static_cast<std::uint64_t>(handle) >> 32;
  if (low == 0 || low > slots_.size()) return nullptr;
  const Slot& slot = slots_[low - 1];
  if (!slot.object || slot.generation != generation) return nullptr;
  return &slot;
}

std::uintptr_t HandleTable::insert(ObjectKind kind, std::unique_ptr<Object> object) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  // The generation changes on reuse, not on removal: the second object in slot 0 gets 0x200000001
  // where the first had 0x100000001. It stays within 31 bits and skips 0 when it wraps.
  slot.generation = (slot.generation + 1) & 0x7fffffffu;
  if (slot.generation == 0) slot.generation = 1;
  slot.kind = kind;
  slot.object = std::move(object);
  ++live_[static_cast<int>(kind)];
  return encode(index, slot.generation);
}

Object* HandleTable::find(std::uintptr_t handle, ObjectKind kind) const {
  const Slot* slot = slot_of(handle);
  if (!slot || slot->kind != kind) return nullptr;
  return slot->object.get();
}

std::unique_ptr<Object> HandleTable::remove(std::uintptr_t handle, ObjectKind kind) {
  const Slot* found = slot_of(handle);
  if (!found || found->kind != kind) return nullptr;
  Slot& slot = const_cast<Slot&>(*found);
  // The object's destructor can run only after this returns, when the count and the free list are
  // already settled.
  std::unique_ptr<Object> object = std::move(slot.object);
  slot.kind = ObjectKind::none;
  free_.push_back(static_cast<std::uint32_t>(&slot - slots_.data()));
  --live_[static_cast<int>(kind)];
  return object;
}

std::size_t HandleTable::live(ObjectKind kind) const {
  return live_[static_cast<int>(kind)];
}

std::vector<std::uintptr_t> HandleTable::handles_of(ObjectKind kind) const {
  std::vector<std::uintptr_t> out;
  for (std::uint32_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].object && slots_[i].kind == kind) out.push_back(encode(i, slots_[i].generation));
  return out;
}

HandleTable& handle_table() {
  static HandleTable table;
  return table;
}

}  // namespace lumette
