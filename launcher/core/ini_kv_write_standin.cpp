// Stand-in for the bindings' INI key writer, which lands with the bindings
// store: until then a config.ini write-back changes nothing on disk. Drop
// this file when the real writer is linked.
#include "launcher_config_files.h"

void launcher_ini_kv_write(const char *, const char *, const char *, const char *) {}
