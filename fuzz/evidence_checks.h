// The checks of the evidence readers' fuzz targets: a text through the
// runtime's reader, the generator's and the build's copy, each within the
// evidence bounds (base/evidence_limits.h), the copy holding exactly what the
// generator may take, and a read cut by the bound over several files keeping
// only whole lines. Aborts on a breach.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../state/evidence/evidence.h"
#include "../tools/codegen.h"
#include "evidence_limits.h"
#include "fuzz_file.h"

inline void evidence_check_readers(const std::string &text) {
    std::string bytes = text;
    if (FILE *f = fmemopen(bytes.data(), bytes.size() ? bytes.size() : 1, "r")) {
        EvidenceHeader h;
        const int n = runtime_evidence_parse(f, &h);
        fclose(f);
        if (n < 0 || n > kEvidenceEntriesMax) abort();
    }
    std::vector<uint32_t> entries;
    cg_parse_evidence(text, &entries);
    CgEvidence taken;
    const CgEvidenceTaken t = cg_take_evidence(text, kEvidenceRomEnd, &taken);
    if (taken.addresses.size() > (size_t)kEvidenceEntriesMax || t.kept != taken.addresses.size() ||
        t.kept + t.beyond + t.outside > entries.size())
        abort();
    for (uint32_t a : taken.addresses)
        if (!evidence_code_address(a, kEvidenceRomEnd)) abort();
    // Dropped only past the bound: a table with room took every address.
    if (t.beyond && taken.addresses.size() != (size_t)kEvidenceEntriesMax) abort();

    static const std::string copy = fuzz_scratch_path("evidence_copy.toml");
    std::remove(copy.c_str());
    const char *source = fuzz_write_scratch("evidence", reinterpret_cast<const uint8_t *>(text.data()), text.size());
    std::string note;
    if (!source || !cg_snapshot_evidence(source, copy, &note)) abort();
    if (note.find("skipped") != std::string::npos || note.empty() != !(t.beyond || t.outside)) abort();
    FILE *f = fopen(copy.c_str(), "rb");
    if (!f) abort();
    std::string kept;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) kept.append(buf, n);
    fclose(f);
    std::vector<uint32_t> copied, expected = taken.addresses;
    cg_parse_evidence(kept, &copied);
    std::sort(expected.begin(), expected.end());
    if (copied != expected) abort();

    // A bound spanning files, falling anywhere in this one: the text read is
    // the file's whole lines within it, and the file after is not opened.
    const uint64_t bound = text.empty() ? 0 : (uint8_t)text[0] * text.size() / 255;
    CgEvidenceReading reading;
    reading.left = bound;
    std::string head;
    if (cg_read_evidence(source, true, &reading, &head) != 0 || head.size() > bound ||
        text.compare(0, head.size(), head) != 0)
        abort();
    const bool cut = bound < text.size();
    if (cut != !reading.stopped.empty() || (cut && reading.left) || (!cut && reading.left != bound - text.size()) ||
        (cut && (text.find('\n', head.size()) < bound || (!head.empty() && head.back() != '\n'))) ||
        (!cut && head != text))
        abort();
    if (cut && (!cg_evidence_spent(&reading, source) || reading.unopened != 1 || cg_evidence_unread(reading).empty()))
        abort();
}
