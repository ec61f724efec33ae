// Every screen family's header at once, for tests and fuzz targets that
// drive whole screens. Each family folder opens its own header with what the
// others may call of it and which consoles reach it; product files include
// only the family headers they call.
#pragma once

#include "card_manager.h"
#include "controller_screens.h"
#include "dashboard.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "mods_setup.h"
#include "netplay.h"
#include "save_data.h"
#include "settings_panels.h"
