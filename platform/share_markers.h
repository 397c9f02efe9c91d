#pragma once
// The share-mode markers of the file layer (see dosfile.h): what each open
// mode publishes and probes, on four marker bytes far beyond any data, and
// the update marker B+4. Internal to platform/.
#include <fcntl.h>

#include <cstdint>
#include <string>

#include "platform/dosfile.h"

namespace dosfs {

// The marker bytes of the share-mode protocol, far beyond any data.
constexpr off_t MarkerBase = off_t(0x7FFFFFFF00LL);
constexpr int HasRead = 0, DeniesWrite = 1, HasWrite = 2, DeniesRead = 3, UpdateMarker = 4;

struct MarkerRange {
  int first, last;  // marker byte offsets from MarkerBase, inclusive
};

struct ModeRule {
  DosOpenMode mode;
  int openFlags;
  MarkerRange publish;
  MarkerRange probe;
  bool canRead, canWrite;
};

// What each open mode does and denies (the create markers are the compat ones).
inline constexpr ModeRule ModeRules[] = {
    {DosReadDenyWrite, O_RDONLY, {HasRead, DeniesWrite}, {HasWrite, DeniesRead}, true, false},
    {DosWriteDenyAll, O_RDWR, {DeniesWrite, DeniesRead}, {HasRead, HasWrite}, false, true},
    {DosReadWriteCompat, O_RDWR, {HasRead, DeniesRead}, {HasRead, DeniesRead}, true, true},
    {DosReadDenyNone, O_RDONLY, {HasRead, HasRead}, {DeniesRead, DeniesRead}, true, false},
    {DosWriteDenyNone, O_RDWR, {HasWrite, HasWrite}, {DeniesWrite, DeniesWrite}, false, true},
    {DosReadWriteDenyAll, O_RDWR, {HasRead, DeniesRead}, {HasRead, DeniesRead}, true, true},
};
inline constexpr const ModeRule& CompatRule = ModeRules[2];

const ModeRule* FindRule(DosOpenMode mode);
struct flock MarkerLock(short type, MarkerRange range);

// Publishes our markers as shared read locks; false when a conflicting
// (write) lock of another program stands in the way. A file system without
// byte-range locks is like DOS without file sharing: opens go ahead.
bool PublishMarkers(int fd, MarkerRange range);
void DropMarkers(int fd, MarkerRange range);
// True when another open file description holds a lock on the range.
bool MarkersTaken(int fd, MarkerRange range);

// Publishes the rule's markers on fd and probes for conflicts. A compat open
// while this process already holds the file in compat skips the probe.
DosResult TakeShare(int fd, const ModeRule& rule, uint64_t dev, uint64_t ino, const std::string& path);

// Our own handle's markers step aside (and come back) around a probe.
void ParkMarkers(const DosFile* held);
void UnparkMarkers(const DosFile* held);

}  // namespace dosfs
