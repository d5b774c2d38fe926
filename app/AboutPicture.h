// The About window's picture. The program carries it as a PNG, a sixth of the
// bitmap's size, and decodes it when the window is first shown.
#pragma once

#include <windows.h>

#include <cstddef>

namespace purgex {

// The picture resource of `instance`, decoded into a bottom-up 24-bit DIB
// section: the same bitmap, pixel for pixel, that the resource holds as a
// PNG. Null when the resource is missing or is not a PNG.
HBITMAP LoadAboutPicture(HINSTANCE instance);

// The same from PNG bytes.
HBITMAP DecodeAboutPicture(const void* png, std::size_t size);

}  // namespace purgex
