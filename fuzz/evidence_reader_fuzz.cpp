// The readers of evidence files on arbitrary bytes: the runtime's, which
// reloads the files at start, the generator's, which turns them into
// entries, and the build's copy of a file, which must hold exactly the
// addresses the generator may take from it, within the evidence bounds.
#include <cstdint>
#include <string>

#include "evidence_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    evidence_check_readers(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
