#pragma once
// Same-process compat opens: DOS admits two compat opens of one program, so
// the file layer counts this process's compat handles of each file (by
// device and inode). Internal to platform/.
#include <cstdint>

namespace dosfs {

bool HoldsCompat(uint64_t dev, uint64_t ino);
void AddCompat(uint64_t dev, uint64_t ino);
void RemoveCompat(uint64_t dev, uint64_t ino);

}  // namespace dosfs
