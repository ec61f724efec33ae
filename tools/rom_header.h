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
