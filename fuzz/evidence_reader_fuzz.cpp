// The readers of evidence files on arbitrary bytes: the runtime's, which
// reloads the files at start, the generator's, which turns them into
// entries, and the build's copy of a file, which must keep every address the
// file gives the generator.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../state/evidence/evidence.h"
#include "../tools/codegen.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    if (FILE *f = fmemopen(text.data(), text.size() ? text.size() : 1, "r")) {
        EvidenceHeader h;
        runtime_evidence_parse(f, &h);
        fclose(f);
    }
    std::vector<uint32_t> entries;
    cg_parse_evidence(text, &entries);

    static const std::string copy = fuzz_scratch_path("evidence_copy.toml");
    std::remove(copy.c_str());
    const char *source = fuzz_write_scratch("evidence", data, size);
    std::string note;
    if (!source || !cg_snapshot_evidence(source, copy, &note) || !note.empty()) abort();
    FILE *f = fopen(copy.c_str(), "rb");
    if (!f) abort();
    std::string kept;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) kept.append(buf, n);
    fclose(f);
    std::vector<uint32_t> copied;
    cg_parse_evidence(kept, &copied);
    std::sort(copied.begin(), copied.end());
    for (uint32_t a : entries)
        if (!std::binary_search(copied.begin(), copied.end(), a)) abort();
    return 0;
}
