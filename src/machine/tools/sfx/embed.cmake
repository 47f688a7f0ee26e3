# Turns the assembled self-extractor (INPUT) into a C++ source (OUTPUT)
# holding it as a byte array, and says how big it is.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from extractor.asm by embed.cmake.\n"
  "#include \"machine/tools/sfx/extractor_image.hpp\"\n\n"
  "namespace machine::sfx {\n\nnamespace {\nconstexpr std::uint8_t image[] = {\n${bytes}\n};\n}  // namespace\n\n"
  "std::span<const std::uint8_t> extractor_image() { return image; }\n\n}  // namespace machine::sfx\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
message(STATUS "Self-extractor: ${size} bytes")
