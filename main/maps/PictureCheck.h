#pragma once
#include <cstdint>
#include <vector>

namespace ventoria {

// Checks of a picture file's structure made before the system's stb decoder (the version Debian
// ships) is given the file: they refuse the files that decoder trusts too far. Each walks the
// file as the decoder reads it, is true for every file without the fault it looks for (a broken
// file included: the decoder then refuses it) and never throws.

// A JPEG file: false when a Huffman table definition lists more than 256 codes (the decoder
// writes past the table) or a scan decodes with a table no definition has filled (it reads
// outside the table). The marker segments are walked with padding between them skipped, scan
// data up to the next marker other than a restart, and tables read one by one with bytes past
// the end read as 0.
bool jpegSafeForDecoder(const std::vector<uint8_t>& bytes);

// A PNG file: false when a chunk before IEND declares more bytes than the file holds after its
// header (the decoder reserves room for a declared image data chunk before reading it, up to
// 2 GiB for a file of a few bytes).
bool pngChunksWithinFile(const std::vector<uint8_t>& bytes);

}  // namespace ventoria
