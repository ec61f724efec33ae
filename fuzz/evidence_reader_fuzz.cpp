// The readers of evidence files on arbitrary bytes: the runtime's, which
// reloads the files at start, and the generator's, which turns them into
// entries.
#include <cstdio>
#include <string>
#include <vector>

#include "../state/evidence/evidence.h"
#include "../tools/codegen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (FILE *f = fmemopen(text.data(), text.size() ? text.size() : 1, "r")) {
        EvidenceHeader h;
        runtime_evidence_parse(f, &h);
        fclose(f);
    }
    std::vector<uint32_t> entries;
    cg_parse_evidence(text, &entries);
    return 0;
}
