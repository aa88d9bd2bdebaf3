#include "Png.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

namespace kvvn::assets {

void WritePng(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels) {
  if (Pixels.size() != static_cast<size_t>(Width) * static_cast<size_t>(Height))
    throw std::invalid_argument("pixel count does not match the PNG size");
  std::vector<png_byte> Rgb(Pixels.size() * 3);
  for (size_t I = 0; I < Pixels.size(); ++I) {
    Rgb[I * 3 + 0] = static_cast<png_byte>((Pixels[I] >> 16) & 0xFF);
    Rgb[I * 3 + 1] = static_cast<png_byte>((Pixels[I] >> 8) & 0xFF);
    Rgb[I * 3 + 2] = static_cast<png_byte>(Pixels[I] & 0xFF);
  }
  std::vector<png_bytep> RowPointers(static_cast<size_t>(Height));
  for (int Y = 0; Y < Height; ++Y)
    RowPointers[static_cast<size_t>(Y)] = &Rgb[static_cast<size_t>(Y) * static_cast<size_t>(Width) * 3];

  FILE* File = std::fopen(Path.c_str(), "wb");
  if (File == nullptr) throw std::runtime_error("cannot write " + Path);
  png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop Info = Png != nullptr ? png_create_info_struct(Png) : nullptr;
  // libpng reports errors by longjmp; nothing with a destructor lives in this frame below here.
  if (Png == nullptr || Info == nullptr || setjmp(png_jmpbuf(Png)) != 0) {
    png_destroy_write_struct(&Png, &Info);
    std::fclose(File);
    throw std::runtime_error("libpng failed on " + Path);
  }
  png_init_io(Png, File);
  png_set_IHDR(Png, Info, static_cast<png_uint_32>(Width), static_cast<png_uint_32>(Height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(Png, 9);
  png_set_rows(Png, Info, RowPointers.data());
  png_write_png(Png, Info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&Png, &Info);
  if (std::fclose(File) != 0) throw std::runtime_error("cannot write " + Path);
}

}  // namespace kvvn::assets
