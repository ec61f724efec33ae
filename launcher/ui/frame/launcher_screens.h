// Every screen family's header of this library at once, for tests and fuzz
// targets that drive whole screens (the netplay and save-data screens are
// libraries of their own: netplay.h, save_data.h and card_manager.h). Each
// family folder opens its own header with what the others may call of it and
// which consoles reach it; product files include only the family headers
// they call.
#pragma once

#include "controller_screens.h"
#include "dashboard.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "mods_setup.h"
#include "settings_panels.h"
