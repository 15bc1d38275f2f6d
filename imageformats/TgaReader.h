// Targa pictures: colour-mapped (8 or 16-bit indices into a 15, 16, 24 or
// 32-bit map), true-colour (15, 16, 24, 32 bits) and grey (8 bits, or 16
// with alpha), raw or run-length encoded, from either origin, with or
// without the TGA 2.0 footer (whose extension area can say that the alpha
// bits carry nothing). A file whose data ends early gives the pixels it
// has, the rest black.
#pragma once

#include "Picture.h"

namespace movrel {

// Answers "" with pic filled, or why the bytes are refused.
std::string ReadTga(const uint8_t* data, size_t size, TPicture& pic);

}  // namespace movrel
