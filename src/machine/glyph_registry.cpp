/*
 * Keeps no patterns: add ignores what it is given, and find answers nullopt whatever the pattern.
 */
#include "machine/glyph_registry.hpp"

namespace machine {
GlyphRegistry::GlyphRegistry() : impl_(nullptr) {}
GlyphRegistry::~GlyphRegistry() = default;
void GlyphRegistry::add(std::span<const std::uint8_t>, std::string_view) {}
std::optional<std::string_view> GlyphRegistry::find(std::span<const std::uint8_t>) const { return std::nullopt; }
}  // namespace machine
