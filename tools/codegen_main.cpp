// genesis_codegen: turns a 68000 ROM image into translated C++ routines.
//
//   genesis_codegen --rom ROM --out DIR [--config FILE] [--evidence FILE]...
//                   [--units N] [--stamp FILE] [--quiet] [--flip-branch ADDR]
//                   [--sha1 HEX]
//
// --sha1: the SHA-1 the image had when it was checked; other bytes write
// nothing and exit 1.
// --flip-branch inverts the condition of the Bcc at ADDR (hexadecimal): a
// planted fault for testing the divergence finder, never for a game build.
//
// Writes DIR/routines_NN.cpp, routines.h, dispatch_table.cpp and
// build_constants.h. Files whose contents did not change are left alone, so a
// rebuild recompiles only what the generator really changed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "codegen.h"
#include "evidence_limits.h"
#include "rom_header.h"
#include "user_file.h"

namespace {

int usage()
{
    fprintf(stderr,
            "usage: genesis_codegen --rom ROM --out DIR [--config FILE] [--evidence FILE]... [--units N] "
            "[--stamp FILE] [--quiet] [--flip-branch ADDR] [--sha1 HEX]\n");
    return 2;
}

bool read_file(const std::string &path, std::string *out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// An input named on the command line, read as the program reads a user's
// file (a regular file, without waiting, at most `cap` bytes); 0 or why not.
int read_input(const std::string &path, uint64_t cap, std::string *out)
{
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(path.c_str(), cap, &data, &length);
    if (why == 0) out->assign(data, length);
    free(data);
    return why;
}

// A per-game config is a page of text.
constexpr uint64_t kConfigFileMax = 16u << 20;

bool write_if_changed(const std::string &path, const std::string &text)
{
    std::string old;
    if (read_file(path, &old) && old == text) return true;
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string rom_path, out_dir, config_path, stamp, checked_sha1;
    std::vector<std::string> evidence_paths;
    int units = 1;
    bool quiet = false;
    uint32_t flip_branch = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto arg = [&](std::string *v) {
            if (i + 1 >= argc) return false;
            *v = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--rom" && arg(&rom_path)) continue;
        if (a == "--out" && arg(&out_dir)) continue;
        if (a == "--config" && arg(&config_path)) continue;
        if (a == "--stamp" && arg(&stamp)) continue;
        if (a == "--sha1" && arg(&checked_sha1)) continue;
        if (a == "--evidence" && arg(&v)) {
            evidence_paths.push_back(v);
            continue;
        }
        if (a == "--units" && arg(&v)) {
            units = atoi(v.c_str());
            if (units < 1 || units > 256) return usage();
            continue;
        }
        if (a == "--flip-branch" && arg(&v)) {
            flip_branch = (uint32_t)strtoul(v.c_str(), nullptr, 16);
            continue;
        }
        if (a == "--quiet") {
            quiet = true;
            continue;
        }
        return usage();
    }
    if (rom_path.empty() || out_dir.empty()) return usage();

    CgProgram p;
    p.verbose = !quiet;
    p.flip_branch = flip_branch;
    std::string rom;
    const int rom_read = read_input(rom_path, kRomFileMax, &rom);
    if (rom_read == kUserFileTooLarge || (rom_read == 0 && rom.empty())) {
        fprintf(stderr, "genesis_codegen: %s is %s; a cartridge image is 1 byte to 4 MiB\n", rom_path.c_str(),
                rom_read == kUserFileTooLarge ? "over 4 MiB" : "0 bytes");
        return 1;
    }
    if (rom_read != 0) {
        fprintf(stderr, "genesis_codegen: cannot read %s: %s\n", rom_path.c_str(), user_file_reason(rom_read));
        return 1;
    }
    if (!rom_is_checked_image("genesis_codegen", rom_path.c_str(), rom.data(), rom.size(), checked_sha1)) return 1;
    p.rom.assign(rom.begin(), rom.end());

    if (!config_path.empty()) {
        std::string text, err;
        if (const int why = read_input(config_path, kConfigFileMax, &text)) {
            fprintf(stderr, "genesis_codegen: cannot read %s: %s\n", config_path.c_str(), user_file_reason(why));
            return 1;
        }
        if (!cg_parse_config(text, &p.config, &err)) {
            fprintf(stderr, "genesis_codegen: %s: %s\n", config_path.c_str(), err.c_str());
            return 1;
        }
    }
    // The files together give at most what one table may hold: the bound is
    // the routines an image can have, whichever table names them.
    // They are read as one table's files are, up to kEvidenceReadMax bytes
    // together.
    CgEvidence evidence;
    CgEvidenceReading reading;
    for (const std::string &e : evidence_paths) {
        if (cg_evidence_spent(&reading, e)) continue;
        std::string text;
        if (cg_read_evidence(e, false, &reading, &text) != 0) {  // a run that logged nothing leaves no file
            if (!quiet) fprintf(stderr, "[gen] no evidence in %s\n", e.c_str());
            continue;
        }
        const std::string drops = cg_evidence_drops(e, cg_take_evidence(text, (uint32_t)p.rom.size(), &evidence));
        if (!drops.empty()) fprintf(stderr, "[gen] %s; the build goes on with those kept\n", drops.c_str());
    }
    const std::string unread = cg_evidence_unread(reading);
    if (!unread.empty()) fprintf(stderr, "[gen] %s\n", unread.c_str());

    // A routine whose stack displacement differs between paths measures it at
    // run time; one the emitter cannot translate runs on the interpreter. The
    // summary's notes name both, and nothing here stops the build.
    cg_analyze(p, evidence.addresses);

    CgOutput out = cg_emit(p, units);
    mkdir(out_dir.c_str(), 0777);
    for (auto &[name, text] : out.files) {
        std::string path = out_dir + "/" + name;
        if (!write_if_changed(path, text)) {
            fprintf(stderr, "genesis_codegen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!stamp.empty()) {
        std::ofstream s(stamp, std::ios::trunc);
        s << "generated\n";
    }
    // The terminal gets one line about words translated as a fatal trap;
    // where they are goes to a file beside the routines.
    const std::string traps = out_dir + "/trap_words.txt";
    if (out.stats.unsupported && write_if_changed(traps, cg_trap_list(p, out.stats))) {
        fprintf(stderr, "%s\n", cg_summary(p, out.stats, traps).c_str());
    } else {
        std::remove(traps.c_str());
        fprintf(stderr, "%s\n", cg_summary(p, out.stats).c_str());
    }
    return 0;
}
