#include "common/sharemode.h"

#include <iterator>

FileSharingState FileSharing;

namespace {

// The mode byte for each SetShareMode argument (file sharing is always there).
constexpr DosOpenMode ShareModeBytes[] = {DosReadDenyWrite, DosWriteDenyAll, DosReadWriteCompat,
                                      DosReadDenyNone, DosWriteDenyNone};

}  // namespace

void SetShareMode(ShareArgument argument) {
  if (size_t(argument) < std::size(ShareModeBytes)) FileSharing.shareMode = ShareModeBytes[argument];
}

int OpenShared(const std::string& name, ShareArgument share, DosFile& f) {
  SetShareMode(share);
  return DosOpen(name, FileSharing.shareMode, f);
}
