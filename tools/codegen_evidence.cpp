// The generator's reader of the runtime's evidence files: the addresses the
// game missed or ran on the interpreter floor become entries, as many as an
// image can have and only those that can name an instruction of it.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "codegen.h"
#include "evidence_limits.h"
#include "hex_digits.h"
#include "user_file.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "0x..." or "$..." (hexadecimal, TOML's '_' separators allowed) or decimal
// digits, the whole token; false for anything else.
bool number(const std::string &t, uint32_t *out)
{
    size_t i = 0;
    int base = 10;
    if (t.size() > 1 && t[0] == '$') {
        i = 1;
        base = 16;
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        i = 2;
        base = 16;
    }
    if (i >= t.size()) return false;
    uint32_t v = 0;
    bool digit = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '_' && digit) continue;
        int d = hex_digit(t[i]);
        if (d < 0 || d >= base) return false;
        v = v * (uint32_t)base + (uint32_t)d;
        digit = true;
    }
    *out = v & 0xFFFFFF;
    return digit;
}

// Tokens of an array's text up to its closing ']'; true when it closed.
bool array_items(const std::string &text, const std::function<void(uint32_t)> &put)
{
    std::string tok;
    auto flush = [&]() {
        uint32_t a;
        if (number(tok, &a)) put(a);
        tok.clear();
    };
    for (char c : text) {
        if (c == ']') {
            flush();
            return true;
        }
        if (c == ',' || blank(c)) flush();
        else tok += c;
    }
    flush();
    return false;
}

std::string trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Every address of an evidence file's text, in the file's order, to `put`.
void parse_evidence(const std::string &text, const std::function<void(uint32_t)> &put)
{
    bool in_array = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        if (in_array) {
            in_array = !array_items(line, put);
            continue;
        }
        if (line[0] == '[') continue;  // a table header
        size_t eq = line.find('=');
        std::string value = line;
        if (eq != std::string::npos) {
            value = trimmed(line.substr(eq + 1));
            if (!value.empty() && value[0] == '[') {
                in_array = !array_items(value.substr(1), put);
                continue;
            }
            std::string key = trimmed(line.substr(0, eq));
            if (key != "address" && key != "addr" && key != "miss") continue;
        }
        // One address leads the line: 0x..., $... or "$...".
        size_t end = value.find_first_of(" \t,");
        std::string tok = value.substr(0, end);
        if (tok.size() > 1 && tok.front() == '"') tok = tok.substr(1);
        if (!tok.empty() && tok.back() == '"') tok.pop_back();
        uint32_t a;
        if ((tok.rfind("0x", 0) == 0 || tok.rfind("0X", 0) == 0 || tok[0] == '$') && number(tok, &a)) put(a);
    }
}

}  // namespace

void cg_parse_evidence(const std::string &text, std::vector<uint32_t> *out)
{
    parse_evidence(text, [out](uint32_t a) { out->push_back(a); });
}

CgEvidenceTaken cg_take_evidence(const std::string &text, uint32_t image_end, CgEvidence *into)
{
    CgEvidenceTaken t;
    parse_evidence(text, [&](uint32_t a) {
        if (!evidence_code_address(a, image_end)) {
            t.outside++;
        } else if (into->held.count(a)) {
        } else if (into->addresses.size() >= (size_t)kEvidenceEntriesMax) {
            t.beyond++;
        } else {
            into->addresses.push_back(a);
            into->held.insert(a);
            t.kept++;
        }
    });
    return t;
}

std::string cg_evidence_drops(const std::string &file, const CgEvidenceTaken &t)
{
    if (!t.beyond && !t.outside) return "";
    std::string line = file + ": kept " + std::to_string(t.kept) + " of its addresses; dropped";
    if (t.beyond)
        line += ' ' + std::to_string(t.beyond) + " beyond the " + std::to_string(kEvidenceEntriesMax) +
                " the evidence may hold";
    if (t.beyond && t.outside) line += " and";
    if (t.outside) line += ' ' + std::to_string(t.outside) + " that name no instruction of the image";
    return line;
}

bool cg_evidence_spent(CgEvidenceReading *reading, const std::string &file)
{
    if (reading->left) return false;
    struct stat st;
    reading->unopened += lstat(file.c_str(), &st) == 0;
    return true;
}

int cg_read_evidence(const std::string &file, bool unlinked, CgEvidenceReading *reading, std::string *text)
{
    text->clear();
    char *data = nullptr;
    size_t length = 0;
    bool more = false;
    // The bound over all of a table's files (kEvidenceReadMax says why it
    // is what a real user's files need four times over): each file gets
    // what the ones before it left, and no more bytes are read.
    const int why = user_file_read_head(file.c_str(), unlinked, kEvidenceFileMax, reading->left, &data, &length, &more);
    if (why != 0) return why;
    reading->left -= length;
    size_t whole = length;
    if (more) {
        // A line cut by the bound could name another address: it is left out.
        while (whole && data[whole - 1] != '\n') --whole;
        struct stat st;
        reading->stopped = file;
        reading->stopped_read = length;
        reading->stopped_size = lstat(file.c_str(), &st) == 0 ? (uint64_t)st.st_size : length;
        reading->left = 0;
    }
    text->assign(data, whole);
    free(data);
    return 0;
}

std::string cg_evidence_unread(const CgEvidenceReading &reading)
{
    if (reading.stopped.empty() && !reading.unopened) return "";
    std::string line;
    if (!reading.stopped.empty()) {
        line = "stopped reading at " + reading.stopped + " after ";
        line += std::to_string(reading.stopped_read);
        line += " of its ";
        line += std::to_string(reading.stopped_size);
        line += " bytes";
        if (reading.unopened) line += ", and ";
    }
    if (reading.unopened) {
        line += std::to_string(reading.unopened);
        line += " more file(s) not opened";
    }
    line += ": a table's evidence files are read up to ";
    line += std::to_string(kEvidenceReadMax >> 20);
    line += " MiB together; the build goes on with the addresses kept";
    return line;
}

namespace {

// The files the game keeps a table in: `source` and the earlier builds'
// entries it moved aside, "<stem>.prev.toml" and "<stem>.prev.<n>.toml".
std::vector<std::string> generations(const std::string &source)
{
    std::vector<std::string> files{source};
    const size_t n = source.size();
    if (n <= 5 || source.compare(n - 5, 5, ".toml") != 0) return files;
    const std::string stem = source.substr(0, n - 5) + ".prev";
    files.push_back(stem + ".toml");
    for (int i = 1; i <= kEvidenceSparesMax; ++i) files.push_back(stem + "." + std::to_string(i) + ".toml");
    return files;
}

void add_line(std::string *note, const std::string &line)
{
    if (line.empty()) return;
    if (!note->empty()) *note += '\n';
    *note += line;
}

}  // namespace

bool cg_snapshot_evidence(const std::string &source, const std::string &copy, std::string *note)
{
    note->clear();
    CgEvidence taken;
    // The data directory may hold anything under these names (a FIFO would
    // hold the build, a link to /dev/zero would fill the memory): only the
    // game's own kind of file is read, as the game itself reads it.
    // A file that cannot be read changes nothing: the copy stays as it was.
    // Once the copy is full, the files after are not read, only counted.
    bool skipped = false;
    int unread = 0;
    CgEvidenceReading reading;
    for (const std::string &file : generations(source)) {
        if (taken.addresses.size() >= (size_t)kEvidenceEntriesMax) {
            struct stat st;
            unread += lstat(file.c_str(), &st) == 0;
            continue;
        }
        if (cg_evidence_spent(&reading, file)) continue;
        std::string text;
        const int why = cg_read_evidence(file, true, &reading, &text);
        if (why == ENOENT) continue;
        if (why != 0) {
            add_line(note, "skipped " + file + ": " + user_file_reason(why) +
                               "; the build goes on with the evidence taken before");
            skipped = true;
            continue;
        }
        // The build is for the game's image, which fills the ROM area.
        const std::string drops = cg_evidence_drops(file, cg_take_evidence(text, kEvidenceRomEnd, &taken));
        if (!drops.empty()) add_line(note, drops + "; the build goes on with those kept");
    }
    add_line(note, cg_evidence_unread(reading));
    if (unread)
        add_line(note, std::to_string(unread) + " more file(s) beside " + source +
                           " not read: the evidence holds the " + std::to_string(kEvidenceEntriesMax) +
                           " addresses it may");
    if (skipped) return true;
    std::vector<uint32_t> addresses = taken.addresses;
    std::sort(addresses.begin(), addresses.end());
    std::string text = "extra = [\n";
    for (uint32_t a : addresses) {
        char line[24];
        snprintf(line, sizeof line, "  0x%x,\n", (unsigned)a);
        text += line;
    }
    text += "]\n";
    // The copy is the build's own file, rewritten only when it changes, so
    // the generator reruns exactly then; one it cannot read is written anew.
    char *data = nullptr;
    size_t length = 0;
    if (user_file_read(copy.c_str(), kEvidenceFileMax, &data, &length) == 0) {
        const bool same = std::string(data, length) == text;
        free(data);
        if (same) return true;
    }
    return tarvex_atomic_file_store(copy.c_str(), text.data(), text.size()) != 0;
}
