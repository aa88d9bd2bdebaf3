/*
 * Repacks 32-bit pixels as bytes and has libpng's simplified write API encode them to a file, with
 * both public functions sharing one routine that differs only in keeping or dropping the top byte.
 */
#include "Png.h"

#include <png.h>

#include <stdexcept>

namespace kvvn::assets {
namespace {

void Write(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels, bool Alpha) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Width);
  image.height = static_cast<png_uint_32>(Height);
  image.format = Alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const size_t channels = Alpha ? 4 : 3;
  std::vector<uint8_t> bytes(Pixels.size() * channels);
  for (size_t i = 0; i < Pixels.size(); ++i) {
    // Shifts fix the byte order whatever the machine's endianness: 0xFF0A141E becomes 0A 14 1E,
    // then FF when alpha is kept.
    bytes[i * channels + 0] = static_cast<uint8_t>(Pixels[i] >> 16);
    bytes[i * channels + 1] = static_cast<uint8_t>(Pixels[i] >> 8);
    bytes[i * channels + 2] = static_cast<uint8_t>(Pixels[i]);
    if (Alpha) bytes[i * channels + 3] = static_cast<uint8_t>(Pixels[i] >> 24);
  }
  // The row stride of 0 tells libpng that rows are packed without padding, so Pixels must hold
  // Width x Height entries.
  if (png_image_write_to_file(&image, Path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + Path + ": " + why);
  }
}

}  // namespace

void WritePngRgb(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels) {
  Write(Path, Width, Height, Pixels, false);
}

void WritePngRgba(const std::string& Path, int Width, int Height, const std::vector<uint32_t>& Pixels) {
  Write(Path, Width, Height, Pixels, true);
}

}  // namespace kvvn::assets
