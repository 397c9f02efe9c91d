#include "world/worldfile.h"

#include <cstring>
#include <string>

#include "common/gamedir.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "common/sharemode.h"
#include "display/writer.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

std::string WorldPath() { return GameFile("WORLD.DAT"); }

}  // namespace

void FillFreshWorld(WorldRecord& w) {
  std::memset(&w, 0, sizeof w);
  w.title.set("VALE II:  Far Reach, by Ewan K. Tolkmann");
}

bool LoadWorld(WorldRecord& world, MissingFile missing) {
  const std::string path = WorldPath();
  // Read access that denies nothing, so the nodes reading the world are
  // never in the way. Whether the file is missing is decided by the open
  // itself: a file that another program holds while saving it is there, and
  // must not be taken for a missing one and replaced by a fresh world. The
  // file is read whole and closed at once: a brief open.
  DosFile f;
  DosResult rc = AccessRetry([&] { return DosOpenBrief(path, DosReadDenyNone, f); });
  if (rc == DosFileNotFound || rc == DosPathNotFound) {
    if (missing == MissingFile::Report) {
      WriteLineCodes("  ERROR:  No WORLD.DAT file in this dir.  Re unzip VALE2!");
      return false;
    }
    FillFreshWorld(world);
    SaveWorld(world);
    return true;
  }
  if (rc != 0) RuntimeError(rc);
  WorldRecord loaded;
  rc = ReadRecordAt(f, 1, &loaded, WorldRecordSize);
  if (rc != 0) RuntimeError(rc);
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
  world = loaded;
  return true;
}

void SaveWorld(const WorldRecord& world) {
  // Written beside the old file and renamed over it, so a crash or a full
  // disk leaves the previous world whole; a node holding the file open only
  // delays the save.
  const std::string path = WorldPath();
  const DosResult rc = SaveRetry([&] { return DosReplaceFile(path, &world, WorldRecordSize); });
  if (rc != 0) RuntimeError(rc);
}
