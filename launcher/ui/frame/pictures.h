// The launcher's picture files: PNG (libpng), JPEG (libjpeg-turbo's
// TurboJPEG) and TGA (our own reader, tga_reader.cpp) decoded to RGBA; GIF,
// BMP and the rest are refused. Every picture comes from outside (the
// assets folder, a game's folder, a cover a server sent), so only libraries
// made and fuzzed for their format see its bytes.
//
// A file is read whole into memory (at most kLvkMaxImageFileBytes), sized
// from its header, checked against the caps below and only then decoded into
// one allocation of width x height x 4. A picture that fails any step is
// refused without a word here: the opening line (user_file_open_noted) and
// the callers' own lines are all the user sees. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <cstdio>

// The largest image decoded: 4096 x 4096, a 64 MiB decode at most.
constexpr long long kLvkMaxImagePixels = 16777216;
// The most pixels one byte of a file can hold, the densest of the three
// formats: deflate expands a byte to at most 1032 (a 258-byte match in two
// one-bit codes, RFC 1951), which a 1-bit PNG makes 8256 pixels. A JPEG's
// shortest 8 x 8 block takes two bits (256 pixels a byte), a TGA run 128
// pixels in two bytes.
constexpr long long kLvkMaxPixelsPerByte = 8256;
// The largest picture file opened: that decode as an uncompressed TGA or a
// stored PNG (64 MiB and under 1% of headers), with a quarter more for the
// metadata a camera or editor adds.
constexpr uint64_t kLvkMaxImageFileBytes = 80ull << 20;

// Why a picture was refused, for the caller's line.
enum LvkPictureRefusal {
    kLvkPictureTaken = 0,
    kLvkPictureUnreadable,   // a read error, or more bytes than kLvkMaxImageFileBytes
    kLvkPictureUnknown,      // no PNG, JPEG or TGA header
    kLvkPictureTooLarge,     // more than kLvkMaxImagePixels
    kLvkPictureBomb,         // more pixels than the file's bytes can hold
    kLvkPictureNoMemory,
    kLvkPictureDamaged,      // the reader gave up on the data after the header
};

// 8-bit RGBA, rows top to bottom, freed with lvk_image_free; null when the
// file does not decode or its header claims more than kLvkMaxImagePixels, or
// more than the file's bytes can hold. The _file form reads from the
// stream's position to its end.
uint8_t *lvk_image_load_rgba(const char *path, int *width, int *height);
// cut, when given: set for a JPEG that ends early or is damaged past its
// header, whose rest is grey (the caller says so where the picture shows).
// why, when given: the refusal, with *width and *height the header's claim
// for the two size refusals.
uint8_t *lvk_image_load_rgba_file(FILE *file, int *width, int *height, bool *cut = nullptr,
                                  LvkPictureRefusal *why = nullptr);
void lvk_image_free(uint8_t *pixels);
// Size from the header alone, JPEG then PNG then TGA; the file position is
// put back. false when none of the three recognises it.
bool lvk_image_probe(FILE *file, int *width, int *height);
