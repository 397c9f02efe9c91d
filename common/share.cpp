#include "common/share.h"

#include <iterator>

#include "common/gamedir.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/exit.h"

FileSharingState FileSharing;

namespace {

constexpr uint8_t CtrlZ = 0x1A;
constexpr int BlockSize = 128;  // what a write sends; the end mark's block
constexpr int ReadBlockSize = int(sizeof(SharedText::buffer));

// The mode byte for each SetShareMode argument (file sharing is always there).
constexpr DosOpenMode ShareModeBytes[] = {DosReadDenyWrite, DosWriteDenyAll, DosReadWriteCompat,
                                      DosReadDenyNone, DosWriteDenyNone};

void ResetBuffer(SharedText& t) {
  t.bufferPos = 0;
  t.bufferEnd = 0;
  t.atEnd = false;
}

// Refills the buffer when it is used up; false at the physical end.
bool FillBuffer(SharedText& t) {
  if (t.bufferPos < t.bufferEnd) return true;
  uint32_t got = 0;
  DosRead(t.file, t.buffer, ReadBlockSize, got);  // read errors end the text, unreported
  t.bufferPos = 0;
  t.bufferEnd = int(got);
  return got > 0;
}

// The next character of the text without taking it; false at its end.
bool PeekChar(SharedText& t, uint8_t& ch) {
  if (t.mode != SharedText::Mode::Input || t.atEnd) return false;
  if (!FillBuffer(t) || t.buffer[t.bufferPos] == CtrlZ) {
    t.atEnd = true;
    return false;
  }
  ch = t.buffer[t.bufferPos];
  return true;
}

void SendBuffer(SharedText& t) {
  if (t.bufferPos > 0) {
    uint32_t written = 0;
    DosWrite(t.file, t.buffer, uint32_t(t.bufferPos), written);  // unreported by design
  }
  t.bufferPos = 0;
}

// Finishes an open: the variable's new state and the share mode left behind.
int FinishOpen(SharedText& t, int rc, SharedText::Mode mode) {
  ResetBuffer(t);
  if (rc == 0) {
    t.mode = mode;
  } else {
    FileSharing.lastDosError = uint16_t(rc);
    t.mode = SharedText::Mode::Closed;
  }
  SetShareMode(ReadWriteCompat);
  return rc;
}

// Positions an appended file at its end mark: the first Ctrl-Z of the block
// of 128 bytes that holds the last byte, else the end. The file is cut at
// the mark, so text an editor left after it cannot reappear behind the new
// lines (readers never saw it: the text ends at its first Ctrl-Z).
int SeekEndMark(DosFile& f) {
  int64_t size = 0;
  int rc = DosFileSize(f, size);
  if (rc != 0 || size == 0) return rc;
  int64_t blockStart = (size - 1) / BlockSize * BlockSize;
  uint8_t block[BlockSize];
  uint32_t got = 0;
  if ((rc = DosSeek(f, blockStart)) != 0 || (rc = DosRead(f, block, BlockSize, got)) != 0) return rc;
  int64_t mark = size;
  for (uint32_t i = 0; i < got; ++i)
    if (block[i] == CtrlZ) {
      mark = blockStart + i;
      break;
    }
  if (mark < size && (rc = DosTruncate(f, mark)) != 0) return rc;
  return DosSeek(f, mark);
}

}  // namespace

void SetShareMode(ShareArgument argument) {
  if (size_t(argument) < std::size(ShareModeBytes)) FileSharing.shareMode = ShareModeBytes[argument];
}

int OpenShared(const std::string& name, ShareArgument share, DosFile& f) {
  SetShareMode(share);
  return DosOpen(name, FileSharing.shareMode, f);
}

void AssignShared(SharedText& t, std::string_view name) {
  t.name = std::string(name);  // the whole name: a cut one would open another file
  t.file = DosFile{};
  t.mode = SharedText::Mode::Closed;
  ResetBuffer(t);
}

int SharedOpenRead(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  return FinishOpen(t, OpenShared(t.name, ReadDenyNone, t.file), SharedText::Mode::Input);
}

int SharedCreate(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  return FinishOpen(t, DosCreate(t.name, t.file), SharedText::Mode::Output);
}

int SharedOpenAppend(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  int rc = OpenShared(t.name, ReadWriteCompat, t.file);
  if (rc == DosFileNotFound) {
    // Only a missing file is created: a file another node holds must not be
    // truncated, its lines would be lost.
    rc = DosCreate(t.name, t.file);
  } else if (rc == 0) {
    rc = SeekEndMark(t.file);
    if (rc != 0) DosClose(t.file);
  }
  return FinishOpen(t, rc, SharedText::Mode::Output);
}

void SharedClose(SharedText& t) {
  if (t.mode == SharedText::Mode::Output) SendBuffer(t);
  if (DosIsOpen(t.file)) DosClose(t.file);
  t.mode = SharedText::Mode::Closed;
  ResetBuffer(t);
  SetShareMode(ReadWriteCompat);
}

bool SharedEof(SharedText& t) {
  uint8_t ch;
  return !PeekChar(t, ch);
}

bool SharedReadChar(SharedText& t, uint8_t& ch) {
  if (!PeekChar(t, ch)) return false;
  ++t.bufferPos;
  return true;
}

size_t SharedPeekSpan(SharedText& t, const uint8_t*& data) {
  uint8_t ch;
  if (!PeekChar(t, ch)) return 0;
  data = t.buffer + t.bufferPos;
  return size_t(t.bufferEnd - t.bufferPos);
}

void SharedSkip(SharedText& t, size_t count) { t.bufferPos += int(count); }

std::string SharedReadLine(SharedText& t) {
  std::string line;
  uint8_t ch;
  while (SharedReadChar(t, ch)) {
    if (ch == '\n') break;
    if (ch == '\r') {
      uint8_t next;
      if (PeekChar(t, next) && next == '\n') {
        ++t.bufferPos;
        break;
      }
      // A lone CR belongs to the line.
    }
    if (line.size() < 255) line.push_back(char(ch));
  }
  return line;
}

void SharedWrite(SharedText& t, std::string_view text) {
  if (t.mode != SharedText::Mode::Output) return;
  for (char c : text) {
    if (t.bufferPos == BlockSize) SendBuffer(t);
    t.buffer[t.bufferPos++] = uint8_t(c);
  }
  if (t.bufferPos == BlockSize) SendBuffer(t);
}

void SharedWriteLine(SharedText& t, std::string_view text) {
  SharedWrite(t, text);
  SharedWrite(t, "\r\n");
}

double ClockSeconds() {
  ClockTime c = ReadClockTime();
  return c.hour * 3600 + c.minute * 60 + c.second + c.hundredths / 100.0;
}

bool SecondsElapsed(double start, int16_t n) {
  if (ClockSeconds() < start) start -= 86400;  // midnight passed since start
  // Whole hundredths: the difference of two readings is then exact.
  int64_t now = int64_t(ClockSeconds() * 100 + 0.5);
  int64_t from = int64_t(start * 100 + (start < 0 ? -0.5 : 0.5));
  int64_t seconds = (now - from) / 100;  // truncated toward zero
  return seconds >= n;
}

namespace {

WaitNotice Notice = nullptr;
SaveWaitKind SaveWait = SaveWaitKind::RetryOnly;

bool WorthWaiting(int rc) {
  return rc == DosAccessDenied &&
         (LastRefusal.kind == DosRefusalKind::Share || LastRefusal.kind == DosRefusalKind::Updating);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The line of V2CFG's wait, in a one-line box over row 12; false when the
// sysop pressed Escape.
bool WaitOnScreen(const std::function<int()>& attempt, int& rc) {
  const bool update = LastRefusal.kind == DosRefusalKind::Updating;
  const std::string rest = std::string(update ? " is being updated by another program." : " is held by another program.") +
                           "  Waiting... (Esc gives up)";
  // The whole line is shown: a name too long for the box keeps its end.
  std::string name = BaseName(LastRefusal.path);
  const size_t room = size_t(LineBoxWidth) - rest.size();
  if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
  OpenLineBox(name + rest);
  bool gaveUp = false;
  bool hungUp = false;  // a dropped connection keeps waiting: the save loses nothing
  while (WorthWaiting(rc)) {
    ConsolePresent();
    while (!hungUp && KeyPressed()) {
      const int key = ReadKey();
      if (key == 0) {
        hungUp = ReadKey() == ScanHangUp;  // else the scan code of another extended key
      } else if (key == KeyEscape) {
        gaveUp = true;
      }
    }
    if (gaveUp) break;
    SleepMilliseconds(250);
    rc = attempt();
  }
  ClosePopup();
  ConsolePresent();
  return !gaveUp;
}

}  // namespace

void SetWaitNotice(WaitNotice notice) { Notice = notice; }

void WriteWaitNotice(const std::string& file, bool update) {
  ConsoleLineEnd();
  ConsoleWriteText("  Waiting for " + BaseName(file) +
                   (update ? ", being updated by another program..." : ", held by another program..."));
  ConsoleLineEnd();
  ConsoleEndOfText();
}

void SetSaveWait(SaveWaitKind kind) { SaveWait = kind; }

int AccessRetry(const std::function<int()>& attempt) {
  double start = ClockSeconds();
  int rc = attempt();
  bool told = false;
  while (WorthWaiting(rc) && !SecondsElapsed(start, 10)) {
    if (!told && Notice) Notice(LastRefusal.path, LastRefusal.kind == DosRefusalKind::Updating);
    told = true;
    SleepMilliseconds(500);
    rc = attempt();
  }
  return rc;
}

int SaveRetry(const std::function<int()>& attempt) {
  int rc = AccessRetry(attempt);
  if (SaveWait == SaveWaitKind::UntilFreeOrEscape && WorthWaiting(rc) && !WaitOnScreen(attempt, rc))
    RuntimeErrorExit(5, 1);
  return rc;
}

int NamedFileRetry(const std::function<int()>& attempt) {
  int rc = AccessRetry(attempt);
  if (SaveWait == SaveWaitKind::UntilFreeOrEscape && WorthWaiting(rc)) WaitOnScreen(attempt, rc);
  return rc;
}

UpdateGuard::UpdateGuard(const std::string& file) {
  result = DosTryUpdateLock(file, lock);
  if (result != DosAccessDenied || LastRefusal.kind != DosRefusalKind::Updating) return;
  // Another updater: wait for it as long as it takes (a live one finishes,
  // a dead one's lock went with it), saying so once.
  if (SaveWait == SaveWaitKind::UntilFreeOrEscape) {
    // Escape gives up the change, not the program: nothing was changed yet,
    // and the sysop's other edits are still to be saved at the quit.
    int rc = result;
    WaitOnScreen([&] { return DosTryUpdateLock(file, lock); }, rc);
    result = rc;
    return;
  }
  if (Notice) Notice(LastRefusal.path, true);
  while (result == DosAccessDenied && LastRefusal.kind == DosRefusalKind::Updating) {
    SleepMilliseconds(100);
    result = DosTryUpdateLock(file, lock);
  }
}

UpdateGuard::~UpdateGuard() { DosUpdateUnlock(lock); }

void StartStreamProgram(bool cp437) {
  GameDir.clear();
  CommandLineConsole.cp437 = cp437;
  StartStreamConsole();
  SetWaitNotice(WriteWaitNotice);
}
