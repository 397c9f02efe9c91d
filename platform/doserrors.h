#pragma once

// DOS error numbers, and the run-time's codes for failures that DOS does
// not number, named once for every layer above.
constexpr int DosInvalidFunction = 1;  // also a seek or size below 0
constexpr int DosFileNotFound = 2;
constexpr int DosPathNotFound = 3;
constexpr int DosTooManyOpenFiles = 4;
constexpr int DosAccessDenied = 5;  // also a share conflict
constexpr int DosInvalidHandle = 6;
constexpr int DosInsufficientMemory = 8;  // also a program that cannot be loaded
constexpr int DosInvalidAccessCode = 12;
constexpr int DosNotSameDevice = 17;
constexpr int DosNoMoreFiles = 18;
constexpr int DosGeneralFailure = 31;  // what the system said has no DOS number
constexpr int DiskReadError = 100;   // also a read that ends before the record does
constexpr int DiskWriteError = 101;  // also a disk that took fewer bytes than written
constexpr int RangeCheckError = 201;
