/*
 * Writes a 0x00RRGGBB pixel buffer to a PNG file through libpng as 8-bit RGB without interlacing,
 * converting one row at a time into a reused buffer of three bytes a pixel.
 */
#include "host/picture/snapshot.hpp"

#include <png.h>

#include <cstdio>

namespace host {

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by a longjmp back to this setjmp, so a failure at setup or while writing
  // rows ends here, freeing the structs and closing the file.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red from bits 16 to 23, green from 8 to 15, blue from 0 to 7; the top byte is dropped.
      const uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
      row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>(p >> 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A close that fails, such as a last flush that cannot finish, still makes the write fail.
  return std::fclose(f) == 0;
}

}  // namespace host
