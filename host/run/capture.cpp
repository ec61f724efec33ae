// Evidence for tools: PNG frames and hashes of the presented window, the
// frame-buffer hash file, the frame log, the host timing ring and the result
// line of benchmark and measurement runs.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio_output.h"
#include "audio_mixer.h"
#include "dispatch.h"
#include "frame_scheduler.h"
#include "host_runtime.h"
#include "digest.h"
#include "identity_hash.h"
#include "machine_records.h"
#include "png_writer.h"
#include "row_sink.h"
#include "user_file.h"

// Measures the running game and writes the results out for tools, without changing the game's own
// state. In each pass the frame loop logs RAM and opens or closes the WAV window before the sound
// flush, hashes the frame buffer after it, reads the window back between the drawing and the swap,
// and records timing last. These steps share g_host: its read-back buffer, list and PNG counters,
// timing ring and open files. A picture, hash file or WAV file that fails sets failed and clears
// running, which ends the run. Pass indexes count from 0, while hashes carry index + 1. The timing
// report and result line read what the passes accumulated.
double benchmark_process_cpu_seconds(void) {
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// Selecting a listed frame also moves the list's cursor, so call this once per pass. The list
// holds frame numbers counted from 1 and must rise strictly within the capture range, because an
// entry that is never matched blocks all those after it. With {3, 5}, index 2 matches 3 and index
// 4 matches 5. An empty list selects the whole range, both ends included.
int capture_pass_selected(uint32_t index) {
    const RunOptions &o = g_host.opt;
    if (index < o.capture_from || index > o.capture_to) return 0;
    if (o.capture_frame_count == 0) return 1;
    if (g_host.capture_list_index >= o.capture_frame_count) return 0;
    if (o.capture_frames[g_host.capture_list_index] != index + 1) return 0;
    g_host.capture_list_index++;
    return 1;
}

namespace {

// Takes a count of pixels, not bytes. The buffer only grows, and when realloc fails the old block
// and its capacity stay valid, so a later smaller read still works.
bool grow_readback(size_t pixels) {
    if (g_host.readback_capacity >= pixels) return true;
    uint32_t *p = static_cast<uint32_t *>(realloc(g_host.readback, pixels * 4));
    if (!p) return false;
    g_host.readback = p;
    g_host.readback_capacity = pixels;
    return true;
}

// Reads the whole output with the logical size lifted, restoring it after.
bool read_output(int *ow, int *oh) {
    SDL_Renderer *r = g_host.renderer;
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    SDL_RenderSetLogicalSize(r, 0, 0);
    // The order matters: the size must be known before the buffer can grow, and the buffer must be
    // large enough before SDL writes rows of *ow * 4 bytes into it. A failure at any step still
    // reaches the restore below, so later drawing keeps its scaling.
    bool ok = SDL_GetRendererOutputSize(r, ow, oh) == 0 && *ow >= 1 && *oh >= 1 &&
              grow_readback((size_t)*ow * (size_t)*oh) &&
              SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_host.readback, *ow * 4) == 0;
    SDL_RenderSetLogicalSize(r, lw, lh);
    return ok;
}

// The frame's picture in the capture folder; false after saying why.
bool write_png(uint32_t index) {
    int ow = 0, oh = 0;
    if (!read_output(&ow, &oh)) {
        fprintf(stderr, "[capture] drawable readback failed at frame %u: %s\n", index, SDL_GetError());
        return false;
    }
    char path[900];
    // Files are numbered by pictures written, not by frame, so the sequence has no gaps when
    // frames are skipped. The caller raises png_count only after a success.
    const int n = snprintf(path, sizeof path, "%s/frame_%06u.png", g_host.opt.capture_out_dir, g_host.png_count);
    // snprintf returns the length it wanted, so a result of 900 or more means the path was cut;
    // writing is then refused rather than creating a file under a shortened name.
    const bool fits = n >= 0 && n < (int)sizeof path;
    const int why = fits ? png_write_argb(path, g_host.readback, ow, oh, ow) : ENAMETOOLONG;
    if (why != 0)
        fprintf(stderr, "[capture] failed to write frame %u as %s: %s\n", index,
                fits ? path : g_host.opt.capture_out_dir, user_file_reason(why));
    return why == 0;
}

// Rebuilds the game's picture from the scaled window by taking one window pixel for each frame
// pixel, then hashes it. This covers what was really drawn, unlike capture_frame_hashes, which
// reads the frame buffer. Its own refusals go through SDL_SetError because the caller reports
// SDL_GetError.
bool present_hash(uint32_t frame_count) {
    SDL_Renderer *r = g_host.renderer;
    int lw = 0, lh = 0, ow = 0, oh = 0;
    SDL_RenderGetLogicalSize(r, &lw, &lh);
    if (SDL_GetRendererOutputSize(r, &ow, &oh) != 0) return false;
    const int W = s_screen_width, H = s_screen_height, S = s_frame_stride;
    if (lw <= 0 || lh <= 0 || W <= 0 || S < W || H < 1 || H > kFrameBufHeight) {
        SDL_SetError("frame geometry out of range");
        return false;
    }
    // The smaller ratio is the scale at which the whole logical area fits. For a logical 320x224
    // in an 800x448 output the ratios are 2.5 and 2, so the viewport is 640x448.
    const float scale = std::min((float)ow / (float)lw, (float)oh / (float)lh);
    const int vw = (int)(lw * scale), vh = (int)(lh * scale);
    // Below one window pixel per frame pixel some frame pixels would have no sample of their own,
    // so the hash could not stand for the whole frame.
    if (vw < W || vh < H) {
        SDL_SetError("viewport %dx%d smaller than frame %dx%d", vw, vh, W, H);
        return false;
    }
    if (!grow_readback((size_t)ow * (size_t)oh)) {
        SDL_SetError("out of memory");
        return false;
    }
    SDL_RenderSetLogicalSize(r, 0, 0);
    const int rc = SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, g_host.readback, ow * 4);
    SDL_RenderSetLogicalSize(r, lw, lh);
    if (rc != 0) return false;
    const int fh = qz5_frame_height;
    if (fh == 0 || fh > H) {
        SDL_SetError("game frame height %d outside 1..%d", fh, H);
        return false;
    }
    // The unused border is split evenly: an 800-pixel output with a 640-pixel viewport starts the
    // picture at x 80.
    const int x0 = (ow - vw) / 2, y0 = (oh - vh) / 2;
    // The sampled picture goes into the head of the read-back buffer's tail:
    // a separate static block keeps the two apart.
    static uint32_t picture[kFrameBufWidth * kFrameBufHeight];
    for (int y = 0; y < H; ++y) {
        // Samples the middle of each scaled pixel, away from edges where rounding or filtering
        // could pick a neighbour. With vh 448 and H 224, row 0 reads 448 * 1 / 448 = 1 and row 1
        // reads 3. The product is taken in 64 bits before dividing.
        const int sy = y0 + (int)((int64_t)vh * (2 * y + 1) / (2 * H));
        for (int x = 0; x < W; ++x) {
            const int sx = x0 + (int)((int64_t)vw * (2 * x + 1) / (2 * W));
            const uint32_t p = g_host.readback[(size_t)sy * ow + sx];
            // Rows from the game's height down to the frame's are left out of the hash, so
            // anything visible there must fail here or it would go unnoticed. Alpha is ignored.
            if (y >= fh && (p & 0xFFFFFF) != 0) {
                SDL_SetError("row %d below the game frame is not black", y);
                return false;
            }
            picture[(size_t)y * W + x] = p;
        }
    }
    qz5_write_frame_hash(g_host.opt.present_hash_file, frame_count, picture, W, W, fh);
    // The stream's error flag stays set once a write fails, so a failure that only surfaced when
    // buffered data was written is caught on a later frame.
    if (ferror(g_host.opt.present_hash_file)) {
        SDL_SetError("write error");
        return false;
    }
    return true;
}

}  // namespace

// Must run after drawing and before SDL_RenderPresent, since the back buffer's contents are not
// dependable after the swap.
void capture_pass_outputs(uint32_t index, int selected) {
    if (!selected || !g_host.renderer) return;
    const RunOptions &o = g_host.opt;
    if (o.present_hash_file && !present_hash(index + 1)) {
        fprintf(stderr, "[capture] drawable readback failed at frame %u: %s\n", index + 1, SDL_GetError());
        g_host.failed = 1;
        g_host.running = 0;
        return;
    }
    // Selection guarantees index >= capture_from, so the unsigned subtraction cannot wrap;
    // capture_every must not be zero. From 10 with every 3, passes 10, 13 and 16 are written.
    if (o.capture_out_dir && (index - o.capture_from) % o.capture_every == 0) {
        if (!write_png(index)) {
            g_host.failed = 1;
            g_host.running = 0;
            return;
        }
        g_host.png_count++;
    }
}

// Runs before the pass's audio flush, which makes the range inclusive. For 10 to 12 the file opens
// in pass 10 and closes in pass 13 before that pass flushes, so the sound of 10, 11 and 12 goes
// in.
void capture_wav_window(uint32_t index) {
    const RunOptions &o = g_host.opt;
    if (!o.capture_wav_path) return;
    if (!g_host.wav_window_started && !g_host.wav_window_done && index >= o.capture_from) {
        // Set before the open, so a failed open is not tried again.
        g_host.wav_window_started = 1;
        if (const int why = audio_wav_start(o.capture_wav_path)) {
            fprintf(stderr, "[capture] failed to open %s: %s\n", o.capture_wav_path, user_file_reason(why));
            g_host.failed = 1;
            g_host.running = 0;
        }
    }
    if (index > o.capture_to && s_wav_file && !g_host.wav_window_done) {
        audio_wav_stop();
        g_host.wav_window_done = 1;
    }
}

void capture_frame_hashes(uint32_t frame_count) {
    // The file is created on the first call and the path is looked at only once, whether or not
    // one was given.
    if (!g_host.video_hashes_checked) {
        g_host.video_hashes_checked = 1;
        const char *path = g_host.env.video_hashes;
        if (path) {
            int why = 0;
            g_host.video_hashes = user_file_create(path, false, &why);
            if (!g_host.video_hashes) {
                fprintf(stderr, "%s: %s\n", path, user_file_reason(why));
                g_host.failed = 1;
                g_host.running = 0;
                return;
            }
        }
    }
    if (g_host.video_hashes) {
        // A widescreen canvas centres the game's picture; the hash covers that
        // picture, so it matches a run without the widened canvas.
        const int offset = s_screen_width > qz5_frame_width ? (s_screen_width - qz5_frame_width) / 2 : 0;
        qz5_write_frame_hash(g_host.video_hashes, frame_count, s_framebuf + offset, (unsigned)s_frame_stride,
                             (unsigned)qz5_frame_width, (unsigned)qz5_frame_height);
    }
    const int every = g_host.opt.hash_frames;
    if (every > 0 && frame_count % (uint32_t)every == 0)
        fprintf(stderr, "[FBHASH] frame=%u w=%d h=%d hash=0x%016llX\n", frame_count, s_screen_width, s_screen_height,
                (unsigned long long)framebuf_active_hash());
}

namespace {
inline unsigned ram8(uint32_t a) { return g_ram[a & 0xFFFF]; }
// The 68000 stores the high word first: words 0x0001 and 0x0002 read as 0x00010002.
inline unsigned ram32(uint32_t a) { return ram_word(a) << 16 | ram_word(a + 2); }
}  // namespace

// Labels and values are matched by position alone, so add or remove both together. The pc field is
// a constant zero. Logging stops after index 9999, and each line is flushed so that it survives a
// crash.
void capture_frame_log(uint32_t index) {
    FILE *f = g_host.frame_log;
    if (!f || index > 9999) return;
    fprintf(f,
            "F%03u wh=%016llX mode=%02X vbl=%02X cnt=%04X scrl=%04X plc=%04X fcnt=%08X obj0=%02X/%02X xpos=%04X "
            "ypos=%04X xvel=%04X yvel=%04X inrt=%04X rtn=%02X log=%02X/%02X phys=%02X/%02X st=%02X lk=%02X pc=%06X "
            "tc=%02X/%02X x=%04X tgt=%04X dur=%02X bg=%02X/%02X left=%02X/%02X bottom=%02X/%02X tf=%02X\n",
            index, (unsigned long long)genesis_fnv1a64(g_ram, kRamSize), ram8(0xFF0000), ram8(0xFF0000),
            ram_word(0xFFF628), ram_word(0xFFF700), ram_word(0xFFF680), ram32(0xFF0000), ram8(0xFF0000), ram8(0xFF0001),
            ram_word(0xFF0008), ram_word(0xFF000C), ram_word(0xFF0010), ram_word(0xFF0012), ram_word(0xFF0014),
            ram8(0xFF0024), ram8(0xFFF602), ram8(0xFFF603), ram8(0xFFF604), ram8(0xFFF605), ram8(0xFF0022),
            ram8(0xFF0000), 0u, ram8(0xFFB080), ram8(0xFFB0A4), ram_word(0xFFB088), ram_word(0xFFB0B0), ram8(0xFFB09E),
            ram8(0xFFB140), ram8(0xFFB164), ram8(0xFFB1C0), ram8(0xFFB1E4), ram8(0xFFB180), ram8(0xFFB1A4),
            ram8(0xFFF623));
    fflush(f);
}

// Keeps only passes of 50 ms or more, or those where the conceal count moved since the last call;
// the maximum covers every call. Fast-forward passes do not call this, so conceals during them
// show up on the next normal pass.
void capture_timing_record(uint32_t index, uint32_t total_us) {
    if (total_us > g_host.timing_max_us) g_host.timing_max_us = total_us;
    const uint64_t word = s_host_timing.conceals;
    const bool audio_changed = word != g_host.timing_last_audio_word;
    g_host.timing_last_audio_word = word;
    if (total_us <= 49999 && !audio_changed) return;
    // timing_events is a running total and only its remainder picks the slot, so a full ring
    // overwrites its oldest entry while the report can still give the true count.
    HostTimingEntry &e = g_host.timing[g_host.timing_events % kHostTimingEntries];
    e.frame = index;
    e.total_us = total_us;
    memcpy(e.phase_us, g_host.phase_us, sizeof e.phase_us);
    e.conceals = s_host_timing.conceals;
    e.repeated = s_host_timing.repeated;
    e.lock_us = (uint32_t)s_host_timing.lock_wait_us;
    e.callback_us = (uint32_t)s_host_timing.callback_peak_us;
    e.fill_us = (uint32_t)s_host_timing.fill_us;
    g_host.timing_events++;
}

void capture_timing_report(void) {
    if (!g_host.env.host_timing_dump) return;
    const uint32_t events = g_host.timing_events;
    const uint32_t retained = events < (uint32_t)kHostTimingEntries ? events : (uint32_t)kHostTimingEntries;
    fprintf(stderr,
            "[HOST-TIMING] events=%u retained=%u max_frame_us=%u "
            "phases=input,simulation,reserved,post,audio,persistence,present,layout,pacer\n",
            events, retained, g_host.timing_max_us);
    for (uint32_t k = 0; k < retained; ++k) {
        // Walks from the oldest kept entry to the newest. With three events more than the ring
        // holds, the walk starts at slot 3 and wraps round to slot 2.
        const HostTimingEntry &e = g_host.timing[(events - retained + k) % kHostTimingEntries];
        fprintf(stderr, "[HOST-HITCH] frame=%u total_us=%u phase_us=", e.frame, e.total_us);
        for (int p = 0; p < kPhaseCount; ++p) fprintf(stderr, p ? ",%u" : "%u", e.phase_us[p]);
        fprintf(stderr, " lock_us=%u callback_us=%u fill_us=%u conceals=%llu repeated=%llu\n", e.lock_us,
                e.callback_us, e.fill_us, (unsigned long long)e.conceals, (unsigned long long)e.repeated);
    }
}

void capture_result_line(void) {
    const uint32_t frames = g_host.frames_done;
    const uint32_t asked = g_host.benchmark ? (uint32_t)g_host.opt.benchmark_count : g_host.opt.measure_runtime_frames;
    // A counter frequency that was never set becomes 1, which avoids dividing by zero.
    const uint64_t freq = g_host.counter_frequency ? g_host.counter_frequency : 1;
    const double seconds = (double)(g_host.run_end_counter - g_host.run_start_counter) / (double)freq;
    const double cpu = g_host.run_end_cpu - g_host.run_start_cpu;
    const bool complete = frames == asked;
    uint64_t pushed = 0, drops = 0;
    if (s_dev && s_bridge_ready) {
        zub_stats st;
        // The audio callback runs on another thread, so the device is locked while the bridge's
        // counters are copied.
        SDL_LockAudioDevice(s_dev);
        zub_get_stats(&s_bridge, &st);
        SDL_UnlockAudioDevice(s_dev);
        pushed = st.frames_pushed;
        drops = st.overflows;
    }
    uint64_t parts[kStateHashParts];
    const uint64_t state_hash = cosim_state_hash(parts);
    uint64_t audio_hash = kFnv64ChainStart;
    // Chains the state hash's parts from 7 on into a second value, so a difference in sound can be
    // told from one elsewhere; reordering the parts would change what it covers.
    for (int i = 7; i < kStateHashParts; ++i) audio_hash = cosim_fnv_u64(audio_hash, parts[i]);
    const char *scope = g_host.benchmark ? "uncapped-core" : g_host.uncapped ? "uncapped-runtime" : "paced-runtime";
    const uint32_t requested = (!g_host.benchmark && complete) ? frames : asked;
    // One line of JSON after a fixed tag, on stdout, while diagnostics go to stderr. Rates fall
    // back to 0 when their divisor is zero, since infinity and NaN are not valid JSON. For
    // example, 600 frames in 10 seconds give fps 60.000 and ms_per_frame 16.666667. The cycle and
    // register-span fields are constant zeros.
    printf("ZERUVUZODUVIR_BENCHMARK {\"game\":\"%s\",\"frames\":%u,\"seconds\":%.9f,\"fps\":%.3f,\"ms_per_frame\":%.6f,"
           "\"cpu_seconds\":%.9f,\"cpu_fps\":%.3f,\"cpu_cycles\":%llu,\"cycles_per_frame\":%.3f,"
           "\"state_fnv1a64\":\"%016llX\",\"audio_state_fnv1a64\":\"%016llX\",\"vdp_plane_impl\":\"%s\","
           "\"host_wait_native\":%s,\"rb_digest_impl\":\"%s\",\"workload_scope\":\"%s\",\"requested_frames\":%u,"
           "\"complete\":%s,\"audio_flushes\":%u,\"mixed_fm_frames\":%llu,\"mixed_psg_frames\":%llu,"
           "\"audio_pushed_frames\":%llu,\"audio_overflow_drops\":%llu,\"native_register_spans\":%llu,"
           "\"native_direct_calls\":%llu,\"native_direct_tails\":%llu,\"fiber_stack_high_water\":%zu}\n",
           "QZ5", frames, seconds, seconds > 0 ? frames / seconds : 0.0, frames ? seconds * 1000.0 / frames : 0.0, cpu,
           cpu > 0 ? frames / cpu : 0.0, 0ull, 0.0, (unsigned long long)state_hash,
           (unsigned long long)audio_hash, "BATCHED", "false", "XXH64-v0.8.3", scope, requested,
           complete ? "true" : "false", s_stats.flushes, (unsigned long long)s_stats.total_fm_frames,
           (unsigned long long)s_stats.total_mixed_frames, (unsigned long long)pushed, (unsigned long long)drops, 0ull,
           (unsigned long long)g_native_direct_calls, (unsigned long long)g_native_direct_tails,
           host_game_stack_high_water());
    fflush(stdout);
}
