#include "common/sharemode.h"

#include <iterator>

namespace {

// The mode byte for each share argument (file sharing is always there).
constexpr DosOpenMode ShareModeBytes[] = {DosReadDenyWrite, DosWriteDenyAll, DosReadWriteCompat,
                                          DosReadDenyNone, DosWriteDenyNone};

}  // namespace

bool ShareModeByte(ShareArgument argument, DosOpenMode& mode) {
  if (size_t(argument) >= std::size(ShareModeBytes)) return false;
  mode = ShareModeBytes[argument];
  return true;
}

DosResult OpenShared(const std::string& name, ShareArgument share, DosFile& f) {
  DosOpenMode mode{};
  if (!ShareModeByte(share, mode)) return DosInvalidAccessCode;
  return DosOpen(name, mode, f);
}
