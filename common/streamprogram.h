#pragma once
#include <string>

// The start of the stream programs, MODINST and CLEARON.

// The stream programs' notice: "  Waiting for NAME, held by another
// program..." (or "..., being updated by another program...").
void WriteWaitNotice(const std::string& file, bool update);

// The start of MODINST and CLEARON after their command line: the files of
// the current directory, the stream console (raw CP437 with --cp437) and
// the wait notice on it.
void StartStreamProgram(bool cp437);
