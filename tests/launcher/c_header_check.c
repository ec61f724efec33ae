/* The launcher's C interface compiles as C, with its pinned sizes and offsets. */
#include "tarvex_launcher_c.h"

size_t tarvex_c_header_check_size(void) { return sizeof(TarvexLauncherCConfig) + sizeof(TarvexLauncherCSettings); }
