#pragma once
#include <string>

#include "platform/dosfile.h"

// The update lock of a file (the file layer's marker B+4): held by our
// programs for every read-modify-write of WORLD.DAT and of 3rdparty.dat,
// never in the way of a node's plain open. The guard waits while another of
// our programs updates the file, as long as it takes (with the wait notice;
// in V2CFG with the save wait), and releases at the end of its scope.
// `result`: 0 held; 2 or 3 the file is missing, nothing to guard, the
// caller goes on (it may create the file); 5 only in V2CFG, when the sysop
// gave up during the wait: the caller leaves the change undone.
//
//   { UpdateGuard guard(GameFile("WORLD.DAT"));
//     if (guard.result == DosAccessDenied) return;  // given up, nothing changed
//     LoadWorld(MissingFile::Create); ...; SaveWorld(); }
struct UpdateGuard {
  explicit UpdateGuard(const std::string& file);
  ~UpdateGuard();
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;
  DosResult result;
  DosUpdateLock lock;
};
