#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// Share modes, the shared text-file driver, the seconds clock and the access
// retry against other nodes.

// The share argument (0..4) that callers name; the open-mode byte it
// stands for is a DosOpenMode, a distinct type: the one cannot be passed
// for the other.
enum ShareArgument : uint8_t {
  ReadDenyWrite = 0,
  WriteDenyAll = 1,
  ReadWriteCompat = 2,
  ReadDenyNone = 3,
  WriteDenyNone = 4,
};

// The program's file sharing: the DOS open-mode byte in force, used to open
// existing record files (set by SetShareMode, kept until the next call), and
// the last DOS error of a failed open or create of the shared text driver.
struct FileSharingState {
  DosOpenMode shareMode = DosReadWriteCompat;
  uint16_t lastDosError = 0;
};
extern FileSharingState FileSharing;
void SetShareMode(ShareArgument argument);  // other arguments change nothing
// Sets the share mode from the argument and opens an existing file with
// it; the mode stays in force afterwards. 0 or the DOS error.
int OpenShared(const std::string& name, ShareArgument share, DosFile& f);

// A text file bound by AssignShared. Lines are written with CR LF; on
// reading a line ends at CR LF or at a lone LF, and the text ends at its
// physical end or its first Ctrl-Z.
struct SharedText {
  enum class Mode : uint8_t { Closed, Input, Output };
  std::string name;
  DosFile file;
  Mode mode = Mode::Closed;
  // Reading fills it in large blocks; writing sends it every 128 bytes, the
  // record size of a DOS text file.
  uint8_t buffer[32768];
  int bufferPos = 0;
  int bufferEnd = 0;
  bool atEnd = false;  // Ctrl-Z or physical end met
};

void AssignShared(SharedText& t, std::string_view name);
int SharedOpenRead(SharedText& t);    // ReadDenyNone; 0 or DOS error
int SharedCreate(SharedText& t);      // create/truncate; 0 or DOS error
int SharedOpenAppend(SharedText& t);  // at the end mark; creates only a missing file
void SharedClose(SharedText& t);
bool SharedEof(SharedText& t);
// Reads one line (the first 255 characters; the rest of a longer line is skipped).
std::string SharedReadLine(SharedText& t);
// Reads one character; false at the end of the text.
bool SharedReadChar(SharedText& t, uint8_t& ch);
// The characters that follow, as many as the buffer holds, without taking
// them: 0 at the end of the text. A Ctrl-Z among them ends the text there:
// the caller takes no character from it on. Skip takes count of them.
size_t SharedPeekSpan(SharedText& t, const uint8_t*& data);
void SharedSkip(SharedText& t, size_t count);
void SharedWrite(SharedText& t, std::string_view text);
void SharedWriteLine(SharedText& t, std::string_view text);

double ClockSeconds();
bool SecondsElapsed(double start, int16_t n);

// The access retry: runs attempt until it returns something other than 5,
// waiting 500 ms between attempts, for at most 10 seconds. Only a share
// conflict is waited for: a 5 for a directory, a device, a link or a missing
// permission (see LastRefusal) ends the retry at once. Returns the last
// result (0, another error, or 5 when the time ran out).
int AccessRetry(const std::function<int()>& attempt);

// A line for the sysop when a retry or an update has to wait for another
// program: MODINST and CLEARON write it on their stream. Called once per
// wait with the name of the file waited for; none by default.
using WaitNotice = void (*)(const std::string& file, bool update);
void SetWaitNotice(WaitNotice notice);
// The stream programs' notice: "  Waiting for NAME, held by another
// program..." (or "..., being updated by another program...").
void WriteWaitNotice(const std::string& file, bool update);

// The start of MODINST and CLEARON after their command line: the files of
// the current directory, the stream console (raw CP437 with --cp437) and
// the wait notice on it.
void StartStreamProgram(bool cp437);

// Saves: the access retry, and then, in V2CFG (UntilFreeOrEscape), a line
// over the screen that names the held file while the save goes on waiting,
// until the file is free or the sysop presses Escape. Escape ends the program
// with the run-time error report and exit code 1: nothing is thrown away
// while the sysop may still wait.
enum class SaveWaitKind : uint8_t { RetryOnly, UntilFreeOrEscape };
void SetSaveWait(SaveWaitKind kind);
int SaveRetry(const std::function<int()>& attempt);
// The same wait for a file the sysop named himself (an extract file):
// Escape gives up that write alone and returns the error 5, so that the
// editor says so and goes on.
int NamedFileRetry(const std::function<int()>& attempt);

// The update lock of a file (the file layer's marker B+4): held by our
// programs for every read-modify-write of WORLD.DAT and of 3rdparty.dat,
// never in the way of a node's plain open. The guard waits while another of
// our programs updates the file, as long as it takes (with the wait notice;
// in V2CFG with the line of the save wait), and releases at the end of its
// scope. `result`: 0 held; 2 or 3 the file is missing, nothing to guard,
// the caller goes on (it may create the file); 5 only in V2CFG, when the
// sysop pressed Escape during the wait: the caller leaves the change undone.
//
//   { UpdateGuard guard(GameFile("WORLD.DAT"));
//     if (guard.result == DosAccessDenied) return;  // given up, nothing changed
//     LoadWorld(MissingFile::Create); ...; SaveWorld(); }
struct UpdateGuard {
  explicit UpdateGuard(const std::string& file);
  ~UpdateGuard();
  UpdateGuard(const UpdateGuard&) = delete;
  UpdateGuard& operator=(const UpdateGuard&) = delete;
  int result = 0;
  DosUpdateLock lock;
};
