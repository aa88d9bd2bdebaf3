// The program's built-in resources, looked up by type and name. A module of
// its own with no dependencies, so that every other module (the shell, the
// music, the tools) can receive the bytes it needs without including another
// module's headers.
//
// Every file the intro shows or plays is compiled into the executable by
// kvvn_embed_resources (cmake/EmbedResources.cmake), which also generates the
// table below. FindResource throws EResNotFound when a resource is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kvvn::resources {

struct TResourceEntry {
  const char* Type;
  const char* Name;
  const unsigned char* Begin;
  const unsigned char* End;
};

// Generated per executable; see cmake/EmbedResources.cmake.
extern const TResourceEntry kResourceTable[];
extern const std::size_t kResourceCount;

// Raised for a resource that the executable does not hold; its message is
// "Resource NAME not found".
class EResNotFound : public std::runtime_error {
 public:
  explicit EResNotFound(std::string_view Name);
};

// A read-only view of a resource's bytes, searched in Table (defaults to the
// executable's own). Type and name compare exactly.
std::span<const uint8_t> FindResource(std::string_view Type, std::string_view Name);
std::span<const uint8_t> FindResourceIn(const TResourceEntry* Table, std::size_t Count,
                                        std::string_view Type, std::string_view Name);

}  // namespace kvvn::resources
