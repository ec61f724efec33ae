// The ZIP records' fixed parts (APPNOTE 4.3), shared by the mod archives'
// reader and the bug report's writer.
#pragma once

#include <cstddef>
#include <cstdint>

// Local file header.
inline constexpr uint32_t kZipLocalSignature = 0x04034b50;
inline constexpr size_t kZipLocalSize = 30;
inline constexpr size_t kZipLocalNameLength = 26;
inline constexpr size_t kZipLocalExtraLength = 28;

// Central directory file header.
inline constexpr uint32_t kZipCentralSignature = 0x02014b50;
inline constexpr size_t kZipCentralSize = 46;

// End of central directory record.
inline constexpr uint32_t kZipEndSignature = 0x06054b50;
inline constexpr size_t kZipEndSize = 22;
