#pragma once
#include <string>

#include "platform/dosfile.h"
// Every way out of a program goes through here, so that the terminal is
// restored and what the sysop must read stays visible after the end.

// The console registers one hook that restores the terminal and prints the
// lines that must remain readable. It runs once, before the process exits.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// A line that must be read after the end of the run (a lock scheme that
// could not be used): printed on standard error, once, after the exit hook
// has restored the terminal, on every way out that runs the hook.
void SetExitNotice(const std::string& line);

// Runs the exit hook (once) and ends the process with the given code.
[[noreturn]] void Halt(int code);

// The run-time I/O error report: after the terminal is restored, the line
// "Runtime error N" goes to standard error and the process ends with code N.
// An error 5 is followed by one more line that names the file and the
// reason the result gives ("V2CFG: GAME.DAT is held by another program (DOS
// error 5, access denied)"). A refusal to write through a symbolic link is
// no run-time error: "NAME is a symbolic link; not written" on standard
// error, exit code 1. A bare number is an error without a refusal.
[[noreturn]] void RuntimeError(const DosResult& error);
// The same report, ending with another exit code.
[[noreturn]] void RuntimeErrorExit(const DosResult& error, int exitCode);
// What went wrong with which file, for the report of error n: printed as the
// line after "Runtime error N" when the report that follows is of the same
// number ("V2CFG: GAME.DAT is 1,000 bytes, shorter than one record ...").
// An empty text clears it.
void NoteRuntimeErrorCause(int n, const std::string& text);

// Why an open was refused with error 5, as the end of a line that begins with
// the file's name (" is a directory"); nullptr for a kind without a text.
const char* DosRefusalText(DosRefusalKind kind);

// The program's name for the line after the report ("V2CFG").
void SetProgramName(const char* name);
