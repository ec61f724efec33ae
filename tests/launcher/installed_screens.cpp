// The launcher's netplay and save-data screens put into the frame before
// any test runs, as the program's start does.
#include "netplay.h"
#include "save_data.h"

namespace {

[[maybe_unused]] const bool s_installed = (launcher_netplay_install(), launcher_save_data_install(), true);

}  // namespace
