/*
 * Turns the PNG carried in the program's resources into a GDI bitmap. The loader finds the bytes
 * in the module and passes them with their size to the decoder, which has stb_image unpack them to
 * RGB rows and copies those into a DIB section of the same dimensions. A failure at any stage
 * gives null; on success the caller owns the bitmap and has to delete it.
 */
#include "app/AboutPicture.h"

#include <climits>
#include <cstring>

#include "app/About.h"

// Only the PNG decoder, working from memory, with no threads' state of its own.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace purgex {

namespace {

struct TDecodedImage {
    ~TDecodedImage() { stbi_image_free(Pixels); }
    stbi_uc* Pixels = nullptr;
};

}  // namespace

HBITMAP DecodeAboutPicture(const void* png, std::size_t size) {
    // stb_image takes the length as an int, so a larger size is refused before the cast below
    // could change it.
    if (!png || size == 0 || size > INT_MAX) return nullptr;
    int width = 0, height = 0, channels = 0;
    TDecodedImage image;
    // The final 3 forces three channels whatever the PNG holds, which the row arithmetic below
    // relies on.
    image.Pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(png), static_cast<int>(size), &width, &height,
                                         &channels, 3);
    if (!image.Pixels) return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a bitmap file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    // DIB rows are padded to four bytes: a width of 181 gives 543 bytes of pixels and a stride of
    // 544.
    const std::size_t stride = (rowBytes + 3) & ~static_cast<std::size_t>(3);
    for (int y = 0; y < height; ++y) {
        const stbi_uc* from = image.Pixels + static_cast<std::size_t>(y) * rowBytes;
        // The decoder's top row comes first but the DIB's comes last: with a height of 130, row 0
        // goes to row 129.
        auto* to = static_cast<BYTE*>(bits) + static_cast<std::size_t>(height - 1 - y) * stride;
        for (std::size_t x = 0; x < rowBytes; x += 3) {
            to[x] = from[x + 2];  // RGB in the PNG, BGR in a DIB
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
        }
        std::memset(to + rowBytes, 0, stride - rowBytes);
    }
    return bitmap;
}

HBITMAP LoadAboutPicture(HINSTANCE instance) {
    HRSRC found = FindResourceW(instance, kAboutPictureResource, RT_RCDATA);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    return DecodeAboutPicture(bytes, SizeofResource(instance, found));
}

}  // namespace purgex
