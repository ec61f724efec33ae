// Shut-down: save RAM, capture files and logs reach the disk before SDL goes;
// then the exit code tells scripts whether the run did what was asked.
#include <cerrno>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "audio_output.h"
#include "command_server.h"
#include "dispatch.h"
#include "evidence.h"
#include "host_runtime.h"
#include "host_stream.h"
#include "load_hold.h"
#include "digest.h"
#include "m68k_interp.h"
#include "machine.h"
#include "pad_input.h"
#include "png_writer.h"
#include "screenshot.h"
#include "rb_probe.h"
#include "feedback_replay.h"
#include "replay_text.h"
#include "settings.h"
#include "sram_persist.h"
#include "z80_side.h"
#include "rewind_history.h"
#include "slot_files.h"
#include "user_file.h"


namespace {

// Ends a run and picks the process exit code. host_shutdown closes traces and captures, prints the
// reports and stores the save while the game fiber and the SDL objects still exist, then tears
// those down and calls SDL_Quit. Several steps that fail set g_host.failed and let the sequence go
// on, so one bad file does not keep later ones from being finished. The code is chosen at the end
// from that flag, the script's own code and the replay and frame-count checks, unless a restart
// was requested.
constexpr uint32_t kCoverageBits = 0x400000 / 2;

// A file that cannot be created is reported on stderr and leaves the exit code alone. When the
// interpreter has no coverage table, the file still gets its header but no addresses.
void write_exec_coverage(const char *path) {
    int why = 0;
    FILE *f = user_file_create(path, false, &why);
    if (!f) {
        fprintf(stderr, "[EXECCOV] cannot write %s: %s\n", path, user_file_reason(why));
        return;
    }
    fputs("# executed-PC coverage from the Tier-3 interpreter (m68k_interp). One word-aligned address per line.\n", f);
    fprintf(f,
            "# force_interp=%d \xE2\x80\x94 with GENESIS_FORCE_INTERP=1 this is the\n# complete set for the run; "
            "otherwise it is floor capsules only.\n",
            genesis_force_interp());
    if (const uint8_t *coverage = m68k_interp_coverage()) {
        long count = 0;
        for (uint32_t bit = 0; bit < kCoverageBits; ++bit)
            if (coverage[bit >> 3] & (1u << (bit & 7))) {
                // Each bit stands for one 16-bit word, so the address is twice the bit number: bit
                // 0x100 is bit 0 of byte 0x20 and prints as 000200. The last possible line is
                // 3FFFFE, and the table must hold 0x40000 bytes.
                fprintf(f, "%06X\n", bit * 2);
                count++;
            }
        fprintf(stderr, "[EXECCOV] wrote %ld executed PCs to %s\n", count, path);
    } else {
        fprintf(stderr,
                "[EXECCOV] nothing was interpreted this run; '%s' has no addresses. Set GENESIS_FORCE_INTERP=1 to "
                "interpret the whole program.\n",
                path);
    }
    fclose(f);
}

void end_of_run_outputs(void) {
    HostRun &h = g_host;
    if (h.env.run_done)
        fprintf(stderr, "RUN_DONE frames=%u state=%016llx\n", h.frames_done, (unsigned long long)cosim_state_hash(0));
    if (h.env.screenshot_at_exit && h.env.screenshot_at_exit[0])
        runner_write_named_screenshot(h.env.screenshot_at_exit);
    if (rb_probe_armed()) rb_probe_print_summary();
    if (h.opt.frame_limit != 0) fprintf(stderr, "[DONE] %u frames completed\n", h.frames_done);
    if (h.benchmark || h.measure) capture_result_line();
    // Counters for developers: with debug mode (debug.ini, owner review) at
    // the end of a run the user did not quit, or with the timing report.
    if ((s_debug_enabled && !h.quit_by_user) || h.env.host_timing_dump) {
        int unique = g_miss_unique_count;
        fprintf(stderr, "[INTERP] hybrid_jmp/call_interpret: %d total calls, %d unique true-miss addrs, %llu raw miss events\n",
                g_interp_total_calls, unique, (unsigned long long)g_miss_count_any);
        fprintf(stderr, "[VBLA] cvblank_fires=%llu VBla_Exit=%d VBla_Music=%d loc_B88=%d\n", 0ull, 0, 0, 0);
        fprintf(stderr, "[fiber] frame=%u game stack high-water=%zu bytes\n", h.frames_done,
                host_game_stack_high_water());
        report_z80_sync();
    }
    if (h.opt.exec_coverage_path) write_exec_coverage(h.opt.exec_coverage_path);
}

}  // namespace

// Called through a pointer so another function of the same signature can take execv's place; if
// that one returns, host_restart_program goes down its failure path.
int (*g_restart_exec)(const char *path, char *const argv[]) = execv;

int host_restart_program(void) {
    char *args[] = {g_host.argv[0], const_cast<char *>("--no-launcher"), g_host.rom_path, nullptr};
    // On Linux this link names the running executable, so the restart depends on neither the
    // working directory nor argv[0], which is only passed along as the program's name. A
    // successful execv never returns, so reaching the next line means it failed.
    g_restart_exec("/proc/self/exe", args);
    fprintf(stderr, "[restart] could not start the game again: %s\n", strerror(errno));
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Restart game", "Could not reopen the game.", nullptr);
    return 1;
}

namespace {

void close_present_trace_and_report(void) {
    HostRun &h = g_host;
    if (h.present_trace) {
        fclose(h.present_trace);
        h.present_trace = nullptr;
    }
    if (g_app_config.presentation_rate != 0)
        fprintf(stderr, "[presentation] guest_ticks=%u presents=%llu interpolated=%llu counter_frequency=%llu\n",
                h.frames_done, (unsigned long long)h.presents, 0ull, (unsigned long long)h.counter_frequency);
}

}  // namespace

void host_end_run_by_script(int code) {
    HostRun &h = g_host;
    // The first directive wins: after code 3, a later call with code 0 changes nothing.
    if (h.script_ended) return;
    h.script_ended = 1;
    h.script_exit_code = code;
    h.running = 0;
    fprintf(stderr, "[input_script] exiting per script directive (code=%d)\n", code);
}

int host_shutdown(void) {
    HostRun &h = g_host;
    // A zero counter means the end of the run has not been stamped yet. It is taken before the
    // files are closed, so that work does not count towards the measured time.
    if (h.run_end_counter == 0 && (h.benchmark || h.measure)) {
        h.run_end_counter = SDL_GetPerformanceCounter();
        h.run_end_cpu = benchmark_process_cpu_seconds();
    }
    // 1-2.
    close_present_trace_and_report();
    // 3-4.
    runner_sram_complete();
    if (h.opt.present_hash_file) {
        // Buffered data may only reach the disk at the close, so a full disk can first show up
        // here.
        if (fclose(h.opt.present_hash_file) != 0) h.failed = 1;
        h.opt.present_hash_file = nullptr;
    }
    // The index points at the first requested frame still outstanding: with three requested and an
    // index of 2, the third is named and the run fails.
    if (h.opt.capture_frame_count > 0 && h.capture_list_index < h.opt.capture_frame_count) {
        fprintf(stderr, "[capture] frame %u was not captured: the run ended after %u frames\n",
                h.opt.capture_frames[h.capture_list_index], h.frames_done);
        h.failed = 1;
    }
    if (h.video_hashes) {
        fclose(h.video_hashes);
        h.video_hashes = nullptr;
    }
    // 5.
    if (h.capture) {
        if (s_wav_file) audio_wav_stop();
        fprintf(stderr, "[capture] frames_written=%u present=%dx%d wav=%s last_frame=%u\n", h.png_count,
                h.opt.capture_w, h.opt.capture_h, h.opt.capture_wav_path ? h.opt.capture_wav_path : "none",
                h.frames_done);
    }
    // 6-8.
    capture_timing_report();
    if ((s_debug_enabled && !h.quit_by_user) || h.env.host_timing_dump)
        fprintf(stderr, "[session] loop ended: running=%d frame=%u\n", h.running, h.frame_index);
    end_of_run_outputs();
    // 9.
    // Scripts learn from the exit code that the save never reached the disk.
    if (!runner_sram_shutdown(0)) h.failed = 1;
    // 10.
    if (s_debug_enabled) review_close();
    // 11.
    if (h.frame_log) {
        fclose(h.frame_log);
        h.frame_log = nullptr;
    }
    if (h.yield_log) {
        // The second pointer to the log is cleared before the close, so nothing can write through
        // it to a closed stream.
        g_tk_diag.yield_log = nullptr;
        fclose(h.yield_log);
        h.yield_log = nullptr;
    }
    // Covers a recording open outside a capture run, which the earlier stop does not reach.
    if (s_wav_file) audio_wav_stop();
    if (!genesis_host_stream_flush_all()) fputs("[capture] final write failed\n", stderr);
    // 12.
    rewind_history_shutdown();
    runtime_menu_destroy();
    // As for save RAM: the exit code says the evidence never reached the disk.
    if (!runtime_evidence_flush()) h.failed = 1;
    // 13-14.
    machine_destroy_game_fiber();
    audio_close();
    shadow_worker_cleanup();
    // 15-18.
    host_hd_gpu_destroy();
    load_hold_cancel();
    load_hold_destroy_texture();
    // The texture goes before its renderer and the renderer before its window, because destroying
    // an SDL renderer also frees its textures.
    if (h.texture) SDL_DestroyTexture(h.texture);
    h.texture = nullptr;
    s_video_texture = nullptr;
    close_all_pads();
    if (h.renderer) SDL_DestroyRenderer(h.renderer);
    h.renderer = nullptr;
    s_video_renderer = nullptr;
    if (h.window) SDL_DestroyWindow(h.window);
    h.window = nullptr;
    s_game_window = nullptr;
    free(h.readback);
    h.readback = nullptr;
    h.readback_capacity = 0;
    // 19-20. A check that ends before its replay does says how far it got.
    if (h.opt.replay_path) genesis_replay_check_stopped();
    genesis_replay_shutdown();
    SDL_Quit();
    // 21.
    if (h.restart_requested) return host_restart_program();
    // A failure outranks the script's code: a script that ends with 0 still yields 2 if the save
    // could not be written.
    if (h.failed) return 2;
    if (h.script_ended) return h.script_exit_code;
    if (h.opt.replay_path) {
        // Read after genesis_replay_shutdown, so the result has to outlive that call. A match
        // falls through to the frame-count check.
        const int code = genesis_replay_check_code();
        if (code != kReplayCheckMatched) return code;
    }
    // A measured run must complete exactly the frames asked for: 599 of 600 returns 2.
    if (h.measure && h.frames_done != h.opt.measure_runtime_frames) return 2;
    return 0;
}
