// evidence_snapshot: the build step that takes the game's evidence files
// into the build tree before the generator runs.
//
//   evidence_snapshot SOURCE COPY [SOURCE COPY]...
//
// Each copy keeps every address its source ever held (cg_snapshot_evidence).
// A source that cannot be taken is skipped with one line saying why, and the
// build goes on. Exit 1 when a copy cannot be written, 2 for bad usage.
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
        if (!note.empty()) fprintf(stderr, "evidence_snapshot: %s; the build goes on without it\n", note.c_str());
    }
    return code;
}
