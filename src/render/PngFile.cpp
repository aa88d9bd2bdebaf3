/*
 * Converts between 32-bit pixels and PNG through libpng's png_image calls. EncodePng and WritePng
 * share Image for the description and ToBytes for the packed samples; ReadPng goes the other way,
 * first the header, then the pixels. libpng reports failure by a zero return and a message in the
 * image, which becomes the text of the exception thrown here.
 */
#include "PngFile.h"

#include <png.h>

#include <stdexcept>

namespace kvvn::render {

namespace {

// Pixels as libpng's 8-bit RGB, or RGBA with straight alpha from the top byte.
std::vector<uint8_t> ToBytes(int Width, int Height, const uint32_t* Pixels, bool Alpha) {
  const std::size_t channels = Alpha ? 4 : 3;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(Width) * Height * channels);
  for (std::size_t i = 0; i < static_cast<std::size_t>(Width) * Height; ++i) {
    // With Alpha, 0x80FF0000 becomes the bytes FF 00 00 80.
    bytes[i * channels + 0] = static_cast<uint8_t>(Pixels[i] >> 16);
    bytes[i * channels + 1] = static_cast<uint8_t>(Pixels[i] >> 8);
    bytes[i * channels + 2] = static_cast<uint8_t>(Pixels[i]);
    if (Alpha) bytes[i * channels + 3] = static_cast<uint8_t>(Pixels[i] >> 24);
  }
  return bytes;
}

png_image Image(int Width, int Height, bool Alpha) {
  png_image image{};
  // libpng refuses a png_image whose version field does not match.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Width);
  image.height = static_cast<png_uint_32>(Height);
  image.format = Alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  return image;
}

}  // namespace

std::vector<uint8_t> EncodePng(int Width, int Height, const uint32_t* Pixels) {
  png_image image = Image(Width, Height, false);
  const std::vector<uint8_t> rgb = ToBytes(Width, Height, Pixels, false);
  png_alloc_size_t size = 0;
  // With a null buffer this call only measures: size receives the number of bytes needed. The row
  // stride of 0 means tightly packed rows, as ToBytes makes them.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode a PNG image: " + why);
  }
  std::vector<uint8_t> bytes(size);
  // Here size goes in as the buffer's capacity and comes back as the bytes written.
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode a PNG image: " + why);
  }
  bytes.resize(size);
  return bytes;
}

void WritePng(const std::string& Path, int Width, int Height, const uint32_t* Pixels, bool Alpha) {
  png_image image = Image(Width, Height, Alpha);
  const std::vector<uint8_t> bytes = ToBytes(Width, Height, Pixels, Alpha);
  if (png_image_write_to_file(&image, Path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot write " + Path + ": " + why);
  }
}

std::vector<uint32_t> ReadPng(const std::string& Path, int& Width, int& Height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, Path.c_str()) == 0) {
    throw std::runtime_error("cannot read " + Path + ": " + image.message);
  }
  // The header alone can claim any size: refuse what no screen or frame
  // comes near before allocating for it.
  if (uint64_t{image.width} * image.height > kMaxPngPixels) {
    const std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
    png_image_free(&image);
    throw std::runtime_error("cannot read " + Path + ": " + size + " pixels is more than this reader takes");
  }
  // Must be set between begin and finish: it selects the conversion, and PNG_IMAGE_SIZE below
  // depends on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb;
  // libpng's read state is held from the begin call on, so a failed allocation has to release it
  // before the exception leaves.
  try {
    rgb.resize(PNG_IMAGE_SIZE(image));
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  // With no background colour given, libpng composes transparent pixels onto what the buffer
  // holds. The resize zeroed it, so they blend onto black.
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + Path + ": " + why);
  }
  // The caller's Width and Height are written only after the read has succeeded.
  Width = static_cast<int>(image.width);
  Height = static_cast<int>(image.height);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  return pixels;
}

}  // namespace kvvn::render
