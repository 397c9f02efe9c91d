#include <gtest/gtest.h>

#include "display/console.h"
#include "display/sound.h"

namespace {

TEST(SweepSound, IsSilentOnTheHeadlessConsole) {
  StartHeadlessConsole();
  SweepSound();  // never an error, never output from a test
}

}  // namespace
