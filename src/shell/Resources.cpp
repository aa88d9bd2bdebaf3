/*
 * Resolves a type and name to bytes held in a table, throwing EResNotFound when no entry matches
 * both.
 */
#include "Resources.h"

namespace kvvn::shell {

EResNotFound::EResNotFound(std::string_view Name)
    : std::runtime_error("Resource " + std::string(Name) + " not found") {}

std::span<const uint8_t> FindResourceIn(const TResourceEntry* Table, std::size_t Count,
                                        std::string_view Type, std::string_view Name) {
  for (std::size_t i = 0; i < Count; ++i) {
    const TResourceEntry& e = Table[i];
    if (Type == e.Type && Name == e.Name) {
      // End lies one past the last byte: with Begin at 100 and End at 104 the span holds 4 bytes.
      return {reinterpret_cast<const uint8_t*>(e.Begin), static_cast<std::size_t>(e.End - e.Begin)};
    }
  }
  throw EResNotFound(Name);
}

std::span<const uint8_t> FindResource(std::string_view Type, std::string_view Name) {
  return FindResourceIn(kResourceTable, kResourceCount, Type, Name);
}

}  // namespace kvvn::shell
