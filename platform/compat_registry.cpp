/*
 * Keeps a use count per device and inode pair in a flat list; an entry whose count is 0 is a free
 * slot that no lookup finds.
 */
#include "platform/compat_registry.h"

#include <vector>

namespace dosfs {

namespace {

struct CompatEntry {
  uint64_t dev, ino;
  int count;
};
std::vector<CompatEntry> CompatRegistry;

CompatEntry* FindCompat(uint64_t dev, uint64_t ino) {
  for (CompatEntry& e : CompatRegistry)
    if (e.dev == dev && e.ino == ino && e.count > 0) return &e;
  return nullptr;
}

}  // namespace

bool HoldsCompat(uint64_t dev, uint64_t ino) { return FindCompat(dev, ino) != nullptr; }

void AddCompat(uint64_t dev, uint64_t ino) {
  if (CompatEntry* e = FindCompat(dev, ino)) {
    ++e->count;
    return;
  }
  for (CompatEntry& e : CompatRegistry)
    if (e.count == 0) {
      // Reusing a freed entry keeps the list from growing past the most files held at once.
      e = {dev, ino, 1};
      return;
    }
  CompatRegistry.push_back({dev, ino, 1});
}

void RemoveCompat(uint64_t dev, uint64_t ino) {
  if (CompatEntry* e = FindCompat(dev, ino)) --e->count;
}

}  // namespace dosfs
