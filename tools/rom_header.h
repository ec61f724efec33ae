// Reading a cartridge image's header and writing its text into generated C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest cartridge image the tools read: the 68000's cartridge area.
inline constexpr uint64_t kRomFileMax = 0x400000;

// The overseas name at $150, else the domestic name at $120, blanks
// collapsed and trimmed; "Unknown game" when both are empty.
std::string rom_header_title(const std::vector<uint8_t> &rom);
// A C++ string literal holding `text`.
std::string cpp_string_literal(const std::string &text);
// Whether the bytes read are those the build was configured for: `want` is
// the SHA-1 (40 lower-case hexadecimal digits) the image had when it was
// checked, or empty for a build that named none. Other bytes (the file was
// written since) are said on standard error under the tool's name, and the
// step stops rather than build for an image nobody checked.
bool rom_is_checked_image(const char *tool, const char *path, const void *data, size_t length,
                          const std::string &want);
