#include "PngFile.h"

#include <png.h>

#include <stdexcept>

namespace kvvn::render {

namespace {

std::vector<uint8_t> ToRgb(int Width, int Height, const uint32_t* Pixels) {
  std::vector<uint8_t> rgb(static_cast<std::size_t>(Width) * Height * 3);
  for (std::size_t i = 0; i < static_cast<std::size_t>(Width) * Height; ++i) {
    rgb[i * 3 + 0] = static_cast<uint8_t>(Pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(Pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(Pixels[i]);
  }
  return rgb;
}

png_image RgbImage(int Width, int Height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(Width);
  image.height = static_cast<png_uint_32>(Height);
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

std::vector<uint8_t> EncodePng(int Width, int Height, const uint32_t* Pixels) {
  png_image image = RgbImage(Width, Height);
  const std::vector<uint8_t> rgb = ToRgb(Width, Height, Pixels);
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode a PNG image: " + why);
  }
  std::vector<uint8_t> bytes(size);
  if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot encode a PNG image: " + why);
  }
  bytes.resize(size);
  return bytes;
}

void WritePng(const std::string& Path, int Width, int Height, const uint32_t* Pixels) {
  png_image image = RgbImage(Width, Height);
  const std::vector<uint8_t> rgb = ToRgb(Width, Height, Pixels);
  if (png_image_write_to_file(&image, Path.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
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
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    const std::string why = image.message;
    png_image_free(&image);
    throw std::runtime_error("cannot read " + Path + ": " + why);
  }
  Width = static_cast<int>(image.width);
  Height = static_cast<int>(image.height);
  std::vector<uint32_t> pixels(static_cast<std::size_t>(Width) * Height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  return pixels;
}

}  // namespace kvvn::render
