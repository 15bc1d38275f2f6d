// PCX pictures: 1-bit monochrome, 2 to 4 bits in bit planes or packed
// (16-colour header palette), 8-bit with the 256-colour palette at the end
// of the file (grey without one), and 24-bit RGB or 32-bit RGBA in byte
// planes; run-length encoded or raw. A file whose data ends early gives
// the rows it has, the rest black.
#pragma once

#include "Picture.h"

namespace movrel {

// Answers "" with pic filled, or why the bytes are refused.
std::string ReadPcx(const uint8_t* data, size_t size, TPicture& pic);

}  // namespace movrel
