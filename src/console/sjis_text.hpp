#pragma once
// Shift-JIS byte classes, shared by everything that walks text, and the few
// string helpers the screens use.
#include <array>
#include <cstdint>
#include <span>

namespace console {

enum class ByteClass : std::uint8_t {
    single_only,            // 00h-3Fh, 7Fh, FDh-FFh
    trail,                  // 40h-7Eh, 80h, A0h: may follow a lead byte
    lead,                   // 81h-9Fh, E0h-FCh: starts a double-byte character (may also be a trail byte)
    halfwidth_punctuation,  // A1h-A5h (may be a trail byte)
    halfwidth_katakana,     // A6h-DFh (may be a trail byte)
};

inline constexpr std::array<ByteClass, 256> sjis_byte_class = [] {
    std::array<ByteClass, 256> t{};
    for (int b = 0; b < 256; ++b) {
        ByteClass c = ByteClass::single_only;
        if ((b >= 0x40 && b <= 0x7E) || b == 0x80 || b == 0xA0) c = ByteClass::trail;
        else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) c = ByteClass::lead;
        else if (b >= 0xA1 && b <= 0xA5) c = ByteClass::halfwidth_punctuation;
        else if (b >= 0xA6 && b <= 0xDF) c = ByteClass::halfwidth_katakana;
        t[b] = c;
    }
    return t;
}();

constexpr ByteClass byte_class(std::uint8_t b) { return sjis_byte_class[b]; }
constexpr bool is_lead_byte(std::uint8_t b) { return byte_class(b) == ByteClass::lead; }
// Half-width katakana and punctuation, A1h-DFh.
constexpr bool is_halfwidth(std::uint8_t b) {
    return byte_class(b) == ByteClass::halfwidth_punctuation || byte_class(b) == ByteClass::halfwidth_katakana;
}
constexpr bool may_be_trail_byte(std::uint8_t b) { return byte_class(b) != ByteClass::single_only; }

// Upper- (lower-) cases the ASCII letters of a NUL-terminated string in
// place; the two bytes of a double-byte character are left alone. Returns s.
char* sjis_upper(char* s);
char* sjis_lower(char* s);

// The 8.3 display form of a directory entry name: "README.TXT" becomes
// "README  .TXT"; names without a dot and "." / ".." are copied as they are.
// Lower-cased unless case_flag is the name_case setting's upper-case value.
void format_entry_name(std::span<char, 14> out, const char* name, char case_flag);

}  // namespace console
