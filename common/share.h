#pragma once
// The file layer's sharing headers together, for the files that have not
// yet named the one they use.
#include "common/retry.h"
#include "common/seconds.h"
#include "common/sharedtext.h"
#include "common/sharemode.h"
#include "common/updateguard.h"
