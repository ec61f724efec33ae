// What the launcher run and frame loop call of the bindings besides the
// binding store itself (binding_dispatch.h, binding_files.h,
// binding_labels.h): camera labels, the per-frame pad upkeep of the PSX and
// SNES stores and the PSX launch preparation. Main thread only.
#pragma once

#include "binding_dispatch.h"
#include "binding_files.h"
#include "binding_labels.h"
#include "launcher_model.h"
#include "nes_gb_binds.h"
#include "psx_pad_sources.h"
#include "snes_pad_map.h"

// Once per frame after the pads were polled: the PSX pad sources, the SNES
// players' pads and the PSX D-pad capture (nothing for other profiles).
void launcher_pad_upkeep(LauncherModel *model);
