#pragma once
// Placeholder until the screen decoder is built.
namespace machine {
class GlyphRegistry {};
}  // namespace machine
