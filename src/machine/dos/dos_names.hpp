#pragma once
// DOS names over host names: Shift-JIS 8.3 names, the stable alias of a
// host name that is not one, and DOS's wildcard matching. Pure functions.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace machine::dosname {

// A byte DOS accepts in a name (single-byte ones; double-byte characters
// are judged by is_sjis_lead / is_sjis_trail).
bool valid_name_byte(std::uint8_t b);
// CON, PRN, AUX, NUL, COM1-4, LPT1-3, CLOCK$: with any extension, DOS
// takes these for its devices.
bool is_device_name(std::string_view cp932);
// "NAME.EXT" with 1-8 and 0-3 bytes, valid bytes, whole double-byte
// characters, no wildcards, not "." or "..". Case is not looked at.
bool valid_short_name(std::string_view cp932);
bool has_wildcards(std::string_view cp932);
// A name that the host can hold and DOS can reach again, though it is no
// 8.3 name: whole double-byte characters, no control character, none of
// the bytes that DOS gives a meaning in paths and patterns (\ / : * ? " < > |),
// not "." or "..", no device.
bool valid_long_name(std::string_view cp932);

// ASCII letters upper-cased (or lower-cased); the second byte of a
// double-byte character is left alone.
std::string upper(std::string_view cp932);
std::string lower(std::string_view cp932);
// Case-insensitive; a first byte 05h stands for E5h.
bool same(std::string_view a, std::string_view b);
bool ascii_iequal(std::string_view a, std::string_view b);

// The upper-cased 8.3 form of a host name, when it has one: the name
// converts to CP932 and back unchanged, is a valid 8.3 name and no device.
std::optional<std::string> plain_name(std::string_view host_name);
// The alias of a host name: up to two of its first characters, "~" and five
// characters of a hash of the whole name, then up to three characters of its
// extension. It depends on the name alone; `salt` picks another hash for the
// rare clash inside one directory.
std::string alias(std::string_view host_name, unsigned salt = 0);
// The same, written into `out` (no DOS name is longer), for a listing that
// asks for every entry's: the name's size, 0 for no plain name.
inline constexpr std::size_t longest_name = 12;
std::size_t plain_name(std::string_view host_name, std::span<char, longest_name> out);
std::size_t alias(std::string_view host_name, unsigned salt, std::span<char, longest_name> out);

// How a name that is not there yet becomes the host name of a new entry.
enum class NewName : std::uint8_t {
    dos,     // DOS's own: 8.3 names only, made in lower case
    typed,   // a name a user gave: an 8.3 name as DOS makes it, any other as given
    stored,  // a name an archive holds: as given, case kept
};
// The host name (UTF-8) for `cp932` under `rule`; nothing when the rule
// does not allow the name or it has no host form.
std::optional<std::string> new_host_name(std::string_view cp932, NewName rule);

// A name as DOS stores it in a search record: first byte E5h as 05h.
std::string stored_form(std::string name);
// Back: a first byte 05h as E5h.
std::string lookup_form(std::string name);

// A search pattern in DOS's fixed 11-byte form ('?' matches any byte; "*"
// fills the rest of its field with '?'). Empty when the component cannot
// be a pattern (a field too long, a second dot, a bad byte).
using Pattern = std::array<std::uint8_t, 11>;
std::optional<Pattern> make_pattern(std::string_view component);
bool matches(const Pattern& pattern, std::string_view dos_name);

}  // namespace machine::dosname
