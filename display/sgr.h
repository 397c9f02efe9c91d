#pragma once
// The escape output shared by the frame and the stream: numbers, and the
// SGR sequences of PC attributes. Internal to display/ (AttributeSgr and
// StreamAttributeSgr are in screen_output.h).
#include <cstdint>
#include <string>

#include "display/screen_output.h"

// A count or a position (never negative) in decimal.
void AppendNumber(std::string& out, int n);

// The shorter of the parameters that change (from an attribute the terminal
// is known to have) and the complete sequence.
void SetAttr(std::string& out, SentFrame& sent, uint8_t attr, ColourMode mode);
