// Replay C interface over one ReplayWriter, with a sticky first failure.
#include "replay_c.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "replay_writer.h"

using tarvex::diagnostics::ReplayWriter;

// The handle owns writer from creation until tarvex_replay_destroy. message keeps a pointer, not a
// copy, so its text must stay valid as long as the handle is used; a non-null value also marks the
// handle as failed.
struct tarvex_replay {
    ReplayWriter *writer;
    const char *message;  // the first failure; never changes once set
};

namespace {

constexpr uint64_t kMaxSidecars = 64;
constexpr char kFellBehindText[] = "replay disk writer fell behind; bounded queue full";
constexpr char kAllocationText[] = "replay writer allocation failed";

// The gate at the top of the recording calls: after the first failure they return 0 without
// reaching the writer, so a recording does not go on with a gap in it.
bool usable(const tarvex_replay *replay) { return replay && !replay->message; }

// An earlier text wins, so the first cause is not hidden by what follows from it. The 0 lets
// callers return the result directly.
int refuse(tarvex_replay *replay, const char *text) {
    if (!replay->message) replay->message = text;
    return 0;
}

// Runs one writer call: keeps the writer's error (or the fell-behind text)
// when it refuses, and the allocation text when anything throws.
template <typename Call>
int pass(tarvex_replay *replay, Call call) {
    // Covers the strings and vectors built inside call as well as the writer itself; nothing may
    // be thrown across the C interface into its callers.
    try {
        if (call(*replay->writer)) return 1;
        const char *error = replay->writer->error();
        return refuse(replay, error ? error : kFellBehindText);
    } catch (...) {
        return refuse(replay, kAllocationText);
    }
}

tarvex_replay *wrap(std::unique_ptr<ReplayWriter> writer) {
    if (!writer) return nullptr;
    tarvex_replay *replay = new (std::nothrow) tarvex_replay{writer.get(), nullptr};
    // Ownership moves just when the handle exists. If its allocation failed, the unique_ptr still
    // frees the writer and the caller gets null.
    if (replay) writer.release();
    return replay;
}

int begin_fixed(tarvex_replay *replay, const char *path, const char *header, const char *config,
                const char *mods_toml, const char *mods_txt, bool config_is_file) {
    if (!usable(replay)) return 0;
    // A null argument is refused and remembered like a writer failure, so one bad begin spoils the
    // handle for good.
    if (!path || !header || !config || !mods_toml || !mods_txt) return refuse(replay, "invalid replay begin");
    return pass(replay, [&](ReplayWriter &w) {
        std::string p(path);
        std::vector<ReplayWriter::Sidecar> copies, inlines;
        // copies take a source file, inlines carry the text itself. With path "run.txt" the
        // configuration goes to "run.txt.config.ini" either way; config_is_file decides just which
        // list config joins. mods_toml is a file and mods_txt a text in both cases.
        if (config_is_file) copies.push_back({config, p + ".config.ini"});
        copies.push_back({mods_toml, p + ".mods.toml"});
        if (!config_is_file) inlines.push_back({config, p + ".config.ini"});
        inlines.push_back({mods_txt, p + ".mods.txt"});
        return w.begin(p, header, copies, inlines);
    });
}

}  // namespace

extern "C" {

tarvex_replay *tarvex_replay_create(void) {
    try {
        return wrap(ReplayWriter::create(ReplayWriter::Format::feedback));
    } catch (...) {
        return nullptr;
    }
}

tarvex_replay *tarvex_replay_create_profile(unsigned format, uint64_t capacity) {
    if (format > 2) return nullptr;
    try {
        return wrap(ReplayWriter::create_with_capacity(ReplayWriter::Format(format), capacity));
    } catch (...) {
        return nullptr;
    }
}

int tarvex_replay_begin(tarvex_replay *replay, const char *path, const char *header, const char *config,
                        const char *mods_toml, const char *mods_txt) {
    return begin_fixed(replay, path, header, config, mods_toml, mods_txt, false);
}

int tarvex_replay_begin_files(tarvex_replay *replay, const char *path, const char *header, const char *config,
                              const char *mods_toml, const char *mods_txt) {
    return begin_fixed(replay, path, header, config, mods_toml, mods_txt, true);
}

int tarvex_replay_begin_with_sidecars(tarvex_replay *replay, const char *path, const char *header,
                                      const tarvex_replay_sidecar *files, uint64_t file_count,
                                      const tarvex_replay_sidecar *texts, uint64_t text_count) {
    if (!usable(replay)) return 0;
    // A null list is accepted when its count is 0. The counts are bounded before the loops below
    // read the lists.
    if (!path || !header || file_count > kMaxSidecars || text_count > kMaxSidecars || (!files && file_count) ||
        (!texts && text_count))
        return refuse(replay, "invalid replay begin");
    // The entries are checked before the writer is called, so one bad entry means that nothing is
    // begun.
    for (uint64_t i = 0; i < file_count; ++i) {
        if (!files[i].source || !files[i].path) return refuse(replay, "invalid replay sidecar");
    }
    for (uint64_t i = 0; i < text_count; ++i) {
        if (!texts[i].source || !texts[i].path) return refuse(replay, "invalid replay inline text");
    }
    return pass(replay, [&](ReplayWriter &w) {
        std::vector<ReplayWriter::Sidecar> copies, inlines;
        for (uint64_t i = 0; i < file_count; ++i) copies.push_back({files[i].source, files[i].path});
        for (uint64_t i = 0; i < text_count; ++i) inlines.push_back({texts[i].source, texts[i].path});
        return w.begin(path, header, copies, inlines);
    });
}

int tarvex_replay_line(tarvex_replay *replay, const char *text) {
    if (!usable(replay)) return 0;
    if (!text) return refuse(replay, "invalid replay line");
    return pass(replay, [&](ReplayWriter &w) { return w.line(text); });
}

int tarvex_replay_snapshot(tarvex_replay *replay, const void *data, uint64_t size) {
    if (!usable(replay)) return 0;
    return pass(replay, [&](ReplayWriter &w) { return w.snapshot(data, size, 'K'); });
}

int tarvex_replay_snapshot_raw(tarvex_replay *replay, const void *data, uint64_t size) {
    if (!usable(replay)) return 0;
    return pass(replay, [&](ReplayWriter &w) { return w.snapshot_raw(data, size); });
}

int tarvex_replay_frame_parts(tarvex_replay *replay, uint64_t frame, const tarvex_replay_part *parts,
                              uint64_t count) {
    if (!usable(replay)) return 0;
    // Bounding count first keeps the loop inside the fixed array on the stack and the cast to
    // uint32_t exact.
    if (count > ReplayWriter::kMaxParts || (!parts && count)) return refuse(replay, "invalid replay frame parts");
    ReplayWriter::Part copied[ReplayWriter::kMaxParts];
    for (uint64_t i = 0; i < count; ++i) copied[i] = {parts[i].data, parts[i].size, parts[i].unchanged};
    return pass(replay, [&](ReplayWriter &w) { return w.frame(frame, copied, uint32_t(count)); });
}

int tarvex_replay_hashes(tarvex_replay *replay, uint32_t frame, const tarvex_replay_frame_hashes hashes) {
    if (!usable(replay)) return 0;
    if (!hashes) return refuse(replay, "invalid replay hashes");
    // The longest line has 49 characters: "H ", a ten-digit frame, four times a space and eight
    // hex digits, and the newline. So n stays below 80 and the view covers the whole text.
    char text[80];
    int n = std::snprintf(text, sizeof(text), "H %u %08x %08x %08x %08x\n", frame, hashes[0], hashes[1], hashes[2],
                          hashes[3]);
    return pass(replay, [&](ReplayWriter &w) { return w.line(std::string_view(text, size_t(n))); });
}

int tarvex_replay_remove(tarvex_replay *replay, const char *path) {
    if (!usable(replay)) return 0;
    if (!path) return refuse(replay, "invalid replay path");
    return pass(replay, [&](ReplayWriter &w) { return w.remove(path); });
}

int tarvex_replay_end(tarvex_replay *replay) {
    if (!usable(replay)) return 0;
    return pass(replay, [](ReplayWriter &w) { return w.end(); });
}

const char *tarvex_replay_error(tarvex_replay *replay) {
    if (!replay) return nullptr;
    // The writer may hold an error that no call has picked up yet, so it is asked when no message
    // is kept.
    return replay->message ? replay->message : replay->writer->error();
}

const char *tarvex_replay_destroy(tarvex_replay *replay) {
    if (!replay) return nullptr;
    // Shut down even after a failure, and before the writer is deleted. The first recorded failure
    // outranks the shutdown's text; null means that neither exists.
    const char *shutdown_text = replay->writer->shutdown();
    const char *text = replay->message ? replay->message : shutdown_text;
    delete replay->writer;
    delete replay;
    return text;
}

}  // extern "C"
