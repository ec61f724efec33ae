// Stand-ins for the screens that are not there yet: the setup wizard. Each
// keeps its signature, draws nothing and answers neutrally.
#include "launcher_screens.h"

void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme *) {}
void draw_bios_confirm_modal(LauncherModel *, const LauncherTheme &) {}
void draw_bios_play_modal(LauncherModel *, const LauncherTheme &) {}
