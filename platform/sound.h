#pragma once

// The speaker. On a Linux virtual console the PC speaker can be driven with
// tones; elsewhere (a terminal emulator, SSH) only the terminal bell is
// available. Nothing here ever reports an error.

// True when tones can be played (checked once).
bool SpeakerTonesAvailable();
void SpeakerTone(int hertz);  // keeps sounding until SpeakerOff
void SpeakerOff();
// The terminal bell (BEL) on the controlling terminal, if there is one.
void TerminalBell();
