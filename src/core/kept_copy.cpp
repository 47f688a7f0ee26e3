/*
 * Rescues a file from the temporary directory by copying it to the first candidate path that
 * accepts it, then tells the user the outcome. keep_copy lists the candidates in order of
 * preference and tries them through copy_to_new_file, which never replaces a file. The source is
 * deleted only after a whole copy exists, so a failure at every place leaves it untouched.
 */
#include "core/kept_copy.hpp"

#include <array>
#include <cstdio>
#include <vector>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "core/command_texts.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

namespace {

constexpr int notice_cells = 70;

// An empty directory stays empty, since a lone "\" would turn it into the root.
std::string with_separator(std::string dir) {
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir;
}

// Copies from into a file made new at to; a part written is removed again.
bool copy_to_new_file(const std::string& from, const std::string& to) {
    auto& dos = machine::pc().dos();
    machine::FileHandle in = 0, out = 0;
    if (dos.open(from, machine::OpenMode::read, in) != machine::DosError::ok) return false;
    // Creation fails when the name is taken, which is what sends keep_copy on to its next
    // candidate.
    if (dos.create_new(to, 0, out) != machine::DosError::ok) {
        dos.close(in);
        return false;
    }
    std::array<std::uint8_t, 16384> buffer{};
    bool whole = false;
    for (;;) {
        std::size_t got = 0, put = 0;
        if (dos.read(in, buffer, got) != machine::DosError::ok) break;
        if (got == 0) {
            whole = true;
            break;
        }
        // DOS reports a full disk as a short write without an error, so the byte count is compared
        // too.
        if (dos.write(out, std::span<const std::uint8_t>(buffer.data(), got), put) != machine::DosError::ok ||
            put != got)
            break;
    }
    dos.close(in);
    dos.close(out);
    if (!whole) dos.unlink(to);
    return whole;
}

// The name's stem, at most 8 bytes and never half a character.
std::string short_stem(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view stem = name.substr(0, dot);
    std::size_t i = 0;
    while (i < stem.size()) {
        const std::size_t width = console::is_lead_byte(static_cast<std::uint8_t>(stem[i])) ? 2 : 1;
        // After seven single bytes a double-byte character would end at 9, so the stem stops at 7.
        if (i + width > 8) break;
        i += width;
    }
    return std::string(stem.substr(0, i));
}

}  // namespace

std::optional<std::string> keep_copy(const std::string& from) {
    auto& dos = machine::pc().dos();
    const std::string name = from.substr(machine::dos_name_start(from));
    const std::string archive = program.core.levels[0].path;
    const std::vector<std::string> places = {with_separator(archive.substr(0, machine::dos_name_start(archive))),
                                             with_separator(program.core.start_dir)};
    std::vector<std::string> candidates;
    // The unchanged name is tried in both places before any numbered one. After that "REPORT.TXT"
    // becomes "REPORT.001" up to "REPORT.999", first beside the archive, then in the start
    // directory.
    for (const std::string& dir : places) candidates.push_back(dir + name);
    for (const std::string& dir : places)
        for (int n = 1; n <= 999; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, ".%03d", n);
            candidates.push_back(dir + short_stem(name) + number);
        }
    for (const std::string& to : candidates) {
        // Any failure moves on to the next candidate, not just a name already taken.
        if (!copy_to_new_file(from, to)) continue;
        dos.set_attributes(from, 0);
        dos.unlink(from);
        return to;
    }
    return std::nullopt;
}

void keep_copy_and_tell(const std::string& from) {
    const std::optional<std::string> kept = keep_copy(from);
    if (kept)
        show_notice(texts::copy_kept, *kept);
    else
        show_notice(texts::copy_not_kept, from);
}

void show_notice(const char* message, std::string_view detail) {
    console::ScreenSave saved = console::open_window(3, 10, 78, 16);
    console::put_text(37, 10, texts::notice_title, console::ATTR_REVERSE);
    console::put_text(6, 12, message, console::ATTR_NORMAL);
    std::size_t cut = 0;
    while (cut < detail.size()) {
        const std::size_t width = console::is_lead_byte(static_cast<std::uint8_t>(detail[cut])) ? 2 : 1;
        // The text starts at column 6, so 70 cells end at column 75, inside the box; a double-byte
        // character counts as two cells and is never split.
        if (cut + width > static_cast<std::size_t>(notice_cells)) break;
        cut += width;
    }
    const std::string shown(detail.substr(0, cut));
    console::put_text(6, 13, shown.c_str(), console::ATTR_NORMAL);
    console::put_text(26, 15, texts::press_any_key, console::ATTR_NORMAL);
    console::keyboard_bios_f0();
    console::discard_key();
    // The region is one cell larger on each side than the window opened above.
    console::restore_region(2, 9, 79, 17, std::move(saved));
}

}  // namespace core
