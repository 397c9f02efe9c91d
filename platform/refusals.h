#pragma once
// Refusals with their reason: every error 5 of the file layer comes with
// why (DosResult, dosfile.h). Internal to platform/.
#include <sys/types.h>

#include <string>

#include "platform/dosfile.h"

namespace dosfs {

// Every refusal with error 5 says why, so that only a share conflict is
// waited for and the others are reported at once.
DosResult Refuse(DosRefusalKind kind, const std::string& path);
// The refusal kind of a file that is no regular file.
DosRefusalKind KindOfMode(mode_t mode);

}  // namespace dosfs
