#pragma once
// src/catalogue: the open archive's members: the readers that fill the catalogue from an archive's
// bytes, and sorting. It uses state/, formats/, console/, listview/'s dialogs, and DOS to read files.
//
// The catalogue of the open archive: one fixed-width text record per member,
// already formatted for the list, and the helpers the readers share to fill it.
#include <cstdint>
#include <span>
#include <string_view>

#include "state/catalogue.hpp"
#include "state/core_state.hpp"

namespace catalogue {

// The records live below every part (state/); these are the catalogue's
// names for them.
using state::ArchiveEntry;
using state::Catalogue;
using state::max_entries;
using state::name_length;
using state::kind_arc;
using state::kind_arc_pak;
using state::kind_lzh;
using state::kind_zip;

// The kind of the archive at path, by substring of its upper-cased form:
// ".ARC" first ('P' when PKUNPAK.EXE was found, else 'A'), then ".ZIP", else 'L'.
char choose_archive_kind(std::string_view path, bool pkunpak_found);

// The last row the list uses for a catalogue of count entries.
std::int16_t list_last_row(int count);

// Texts of a record.
// "YYYY-MM-DD" for a year below 10000, "HH:MM:SS"; the other numbers below 100.
void format_date(unsigned year, unsigned month, unsigned day, std::span<char, 11> out);
void format_time(unsigned hour, unsigned minute, unsigned second, std::span<char, 9> out);
void format_dos_date(std::uint16_t date, std::span<char, 11> out);
void format_dos_time(std::uint16_t time, std::span<char, 9> out);
// Sizes below 100,000,000 as plain decimal; larger ones as whole thousands
// with a "K" suffix ("4294967K"), which still fits 8 characters, and from
// 10,000,000,000 on as whole millions with "M" ("5000000M"), and so on (G,
// T, P) for what does not fit even that.
void format_size(std::uint64_t value, std::span<char, 9> out);
// Decimal digits of value into out (11 bytes are always enough),
// NUL-terminated; returns the digit count.
int put_decimal(std::uint32_t value, char* out);
// The byte count a size text stands for (thousands for a "K" text, and so
// on), for ordering by size: never smaller for a larger size.
std::uint64_t size_text_value(std::string_view text);
void format_hex_byte(std::uint8_t value, std::span<char, 2> out);

// "----" with 'a' (bit 5), 's' (bit 2), 'h' (bit 1), and 'o'/'w' for bit 0.
void format_attributes(std::uint8_t attributes, std::span<char, 4> out);
// A 16-bit CRC stored low byte first, into the first four characters.
void format_crc16(std::uint8_t first, std::uint8_t second, std::span<char, 8> out);
// A 32-bit CRC stored low byte first, into all eight.
void format_crc32(std::span<const std::uint8_t, 4> stored, std::span<char, 8> out);

// Copies the first 12 bytes of text (up to its NUL) into name and terminates it.
void set_entry_name(ArchiveEntry& entry, std::string_view text);
// The same, upper-cased (Shift-JIS aware).
void set_upper_entry_name(ArchiveEntry& entry, std::string_view text);
// Writes a method name over the attribute and method columns ("Stor" + "ed   ").
void set_method_name(ArchiveEntry& entry, std::string_view four, std::string_view five);
// The same from a table of names already cut to the columns.
struct MethodName {
    char four[4];
    char five[5];
};
// Both columns' nine characters in one text ("Stored   ").
constexpr MethodName method_columns(const char (&text)[10])
{
    MethodName m{};
    for (int i = 0; i < 4; ++i)
        m.four[i] = text[i];
    for (int i = 0; i < 5; ++i)
        m.five[i] = text[4 + i];
    return m;
}
void set_method_name(ArchiveEntry& entry, const MethodName& name);

// A record's texts up to their terminator or fixed width.
std::string_view name_of(const ArchiveEntry& entry);
std::string_view size_of(const ArchiveEntry& entry);
std::string_view packed_of(const ArchiveEntry& entry);
std::string_view date_of(const ArchiveEntry& entry);
std::string_view time_of(const ArchiveEntry& entry);
std::string_view attr_of(const ArchiveEntry& entry);
std::string_view method_of(const ArchiveEntry& entry);
// 8 characters for ZIP, 4 for the others.
std::string_view crc_of(const ArchiveEntry& entry, char kind);

// Whether text holds separator outside any double-byte character.
bool has_separator(std::string_view text, char separator);
// Cuts the NUL-terminated text after its last separator (never a trail
// byte), upper-cases the rest (Shift-JIS aware) and moves it to the start.
void strip_path(char* text, char separator);
inline void strip_lzh_path(char* text) { strip_path(text, '\\'); }
inline void strip_zip_path(char* text) { strip_path(text, '/'); }
// The name strip_path leaves of path (up to its first NUL), put in the
// record as set_entry_name puts it; path itself is left alone.
void set_entry_name_from_path(ArchiveEntry& entry, std::string_view path, char separator);

}  // namespace catalogue
