/*
 * Finds embedded bytes by scanning a table in order for an exact type and name pair, returning a
 * view into the table's data without copying.
 */
#include "Resources.h"

namespace kvvn::resources {

EResNotFound::EResNotFound(std::string_view Name)
    : std::runtime_error("Resource " + std::string(Name) + " not found") {}

std::span<const uint8_t> FindResourceIn(const TResourceEntry* Table, std::size_t Count,
                                        std::string_view Type, std::string_view Name) {
  for (std::size_t i = 0; i < Count; ++i) {
    const TResourceEntry& entry = Table[i];
    if (Type == entry.Type && Name == entry.Name) {
      return {reinterpret_cast<const uint8_t*>(entry.Begin), static_cast<std::size_t>(entry.End - entry.Begin)};
    }
  }
  // An empty table ends here too, whereas a matching entry of zero length returns an empty span.
  throw EResNotFound(Name);
}

std::span<const uint8_t> FindResource(std::string_view Type, std::string_view Name) {
  return FindResourceIn(kResourceTable, kResourceCount, Type, Name);
}

}  // namespace kvvn::resources
