// The installed tables of the screen families above this library (see
// launcher_families.h).
#include "launcher_families.h"

namespace {

const LauncherNetplayScreens *s_netplay;
const LauncherSaveDataScreens *s_save_data;

}  // namespace

const LauncherNetplayScreens *launcher_netplay_screens() { return s_netplay; }
void launcher_set_netplay_screens(const LauncherNetplayScreens *screens) { s_netplay = screens; }

const LauncherSaveDataScreens *launcher_save_data_screens() { return s_save_data; }
void launcher_set_save_data_screens(const LauncherSaveDataScreens *screens) { s_save_data = screens; }
