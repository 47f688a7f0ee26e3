#pragma once
// The program part of a self-extracting LZH file, assembled at build time
// from extractor.asm: an MZ image whose header gives its own length, so the
// archive goes right behind it.
#include <cstdint>
#include <span>

namespace machine::sfx {

std::span<const std::uint8_t> extractor_image();

}  // namespace machine::sfx
