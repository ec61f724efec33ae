// The gamepads connected while the launcher runs, in connection order. The
// launcher window refreshes the list once per frame before anything reads it;
// the bindings follow players' pads through it. UI thread only.
#pragma once

struct LauncherPad {
    int instance;    // SDL joystick instance id
    char name[64];   // SDL's name of the pad
    char guid[40];   // SDL joystick GUID text
    int gyro_valid;
    float gyro;
};
static_assert(sizeof(LauncherPad) == 116, "pad record is 116 bytes");

enum { kLauncherMaxPads = 8 };
extern LauncherPad g_pads[kLauncherMaxPads];
extern int g_pad_count;  // how many of g_pads are valid
