// evidence_snapshot: the build step that takes the game's evidence files
// into the build tree before the generator runs.
//
//   evidence_snapshot SOURCE COPY [SOURCE COPY]...
//
// Each copy holds what its source and the earlier builds' files beside it
// hold, within the evidence bounds (cg_snapshot_evidence). A file that cannot
// be taken is skipped, and one cut short kept in part, with one line saying
// why, and the build goes on. Exit 1 when a copy cannot be written, 2 for bad
// usage.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codegen.h"

int main(int argc, char **argv)
{
    if (argc < 3 || (argc - 1) % 2 != 0) {
        fprintf(stderr, "usage: evidence_snapshot SOURCE COPY [SOURCE COPY]...\n");
        return 2;
    }
    int code = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string note;
        if (!cg_snapshot_evidence(argv[i], argv[i + 1], &note)) {
            fprintf(stderr, "evidence_snapshot: cannot write %s: %s\n", argv[i + 1], strerror(errno));
            code = 1;
        }
        for (size_t at = 0; at < note.size();) {
            const size_t end = std::min(note.find('\n', at), note.size());
            fprintf(stderr, "evidence_snapshot: %.*s\n", (int)(end - at), note.c_str() + at);
            at = end + 1;
        }
    }
    return code;
}
