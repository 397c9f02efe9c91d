#pragma once

// A short sweep of random tones on the PC speaker; the terminal bell where
// no speaker answers, and nothing on the headless console.
void SweepSound();
