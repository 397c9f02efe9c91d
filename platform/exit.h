#pragma once
// Every way out of a program goes through here, so that the terminal is
// restored and what the sysop must read stays visible after the end.

// The console registers one hook that restores the terminal and prints the
// lines that must remain readable. It runs once, before the process exits.
using ExitHook = void (*)();
void SetExitHook(ExitHook hook);

// Runs the exit hook (once) and ends the process with the given code.
[[noreturn]] void Halt(int code);

// The run-time I/O error report: after the terminal is restored, the line
// "Runtime error N" goes to standard error and the process ends with code N.
[[noreturn]] void RuntimeError(int n);
