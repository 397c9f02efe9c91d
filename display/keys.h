#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal.h"

// The key decoder: bytes from a terminal, with their arrival time, become PC
// key codes. A key without a character is 0 followed by its PC scan code.
// Escape on its own is only known when no further byte follows within
// EscapeTimeoutMs, so a lone ESC waits in the decoder until then.

constexpr int EscapeTimeoutMs = 25;

struct KeyDecoder {
  int pendingCount = 0;
  bool inPaste = false;      // between ESC[200~ and ESC[201~
  // How bytes from 80h up are read: UTF-8 characters (those CP437 has
  // become its bytes), CP437 bytes as they are, or nothing (ASCII).
  CharacterSet charset = CharacterSet::Utf8;
  int64_t pendingSince = 0;  // arrival time of its first byte
  // The last cursor position report (the answer to DSR 6), taken out of
  // the keys; 0 when none came since it was read.
  int reportRow = 0, reportColumn = 0;
  uint8_t pending[64];  // an unfinished escape sequence or UTF-8 character
};

// Decodes bytes that arrived at time nowMs, appending key codes to `keys`.
// A bracketed paste gives its text between the marks ScanPasteStart and
// ScanPasteEnd (keycodes.h); inside it only text comes out: CR, LF, ESC and
// the other control bytes are dropped, so a pasted line end or escape never
// acts.
void DecodeKeyBytes(KeyDecoder& decoder, const uint8_t* bytes, size_t count, int64_t nowMs,
                    std::string& keys);
// Called when no byte arrived until nowMs: a lone ESC older than the
// timeout becomes Escape, an unfinished sequence is dropped (inside a paste
// both wait for the paste to go on).
void DecodeKeyTimeout(KeyDecoder& decoder, int64_t nowMs, std::string& keys);
// Milliseconds until DecodeKeyTimeout has something to do; -1 when nothing
// is pending.
int KeyDecoderWaitMs(const KeyDecoder& decoder, int64_t nowMs);

// The CP437 byte for a Unicode code point, or -1 when CP437 has none (the
// glyphs of the control range are not typed characters and give -1).
int Cp437FromCodePoint(uint32_t codePoint);
