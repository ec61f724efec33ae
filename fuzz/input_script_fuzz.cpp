// The input-script loader on arbitrary bytes: every line through the parser.
#include "../host/automation/input_script.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("input_script", data, size);
    if (!path) return 0;
    if (input_script_load(path) && s_op_count > kScriptMaxOps) __builtin_trap();
    return 0;
}
