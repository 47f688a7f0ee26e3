#include "dirselect/path_history.hpp"

#include <cstring>
#include <string>

#include "console/dos_environment.hpp"
#include "console/sjis_text.hpp"
#include "core/core_state.hpp"
#include "machine/dos.hpp"
#include "machine/machine.hpp"

namespace dirselect {

PathHistory history;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::uint8_t byte(char c) { return static_cast<std::uint8_t>(c); }

// Where the last real "\" of out stands (a 5Ch trail byte does not count).
std::size_t last_separator(const std::string& out) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (console::is_lead_byte(byte(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (out[i] == '\\') last = i;
    }
    return last;
}

std::string history_file_name() { return std::string(core::state.home_dir) + "DOLVAN.PHS"; }

void rewrite_history_file() {
    auto& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (dos.create(history_file_name(), 0, handle) != machine::DosError::ok) return;
    for (int i = 0; i < history.count; ++i) {
        console::sjis_upper(history.slots[i]);
        std::string line = history.slots[i];
        line += "\r\n";
        std::size_t written = 0;
        dos.write(handle, std::string_view(line), written);
    }
    dos.close(handle);
}

bool same_path(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 32);
        if (ca != cb) return false;
    }
    return *a == *b;
}

}  // namespace

void load_history(const char* file_path) {
    history = PathHistory{};
    history.enabled = true;
    auto& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (dos.open(file_path, machine::OpenMode::read, handle) != machine::DosError::ok) return;
    // 45 lines of at most 79 characters are all that can ever be taken.
    std::string text;
    std::uint8_t buffer[512];
    std::size_t got = 0;
    while (text.size() < history_slots * 80 * 2 && dos.read(handle, buffer, got) == machine::DosError::ok && got > 0)
        text.append(reinterpret_cast<const char*>(buffer), got);
    dos.close(handle);

    // Read as a text stream: CR LF becomes a line feed; each line is taken
    // 79 characters at most at a time, its last character (the line end)
    // dropped, and at most 66 kept.
    std::string stream;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) stream += text[i];
    std::size_t pos = 0;
    while (history.count < history_slots && pos < stream.size()) {
        std::size_t len = 0;
        while (len < 79 && pos + len < stream.size()) {
            ++len;
            if (stream[pos + len - 1] == '\n') break;
        }
        std::string line = stream.substr(pos, len);
        pos += len;
        line.pop_back();
        if (line.size() > history_slot_size - 1) line.resize(history_slot_size - 1);
        std::memcpy(history.slots[history.count], line.c_str(), line.size() + 1);
        ++history.count;
    }
    history.next = history.count == history_slots ? history_slots - 1 : history.count;
}

void add_history_path(const char* path) {
    char resolved[80] = {};
    resolve_path(path, resolved);
    if (resolved[0] == '\0') return;
    std::size_t len = std::strlen(resolved);
    if (len > 3 && resolved[len - 1] == '\\') resolved[--len] = '\0';
    resolved[history_slot_size - 1] = '\0';

    const bool full = history.count == history_slots;
    for (int f = (full ? history_slots - 1 : history.next - 1); f >= 0; --f) {
        if (!same_path(history.slots[f], resolved)) continue;
        for (int i = f + 1; i < history.count; ++i) std::memcpy(history.slots[i - 1], history.slots[i], history_slot_size);
        --history.count;
        if (!full) --history.next;
        break;
    }
    ++history.count;
    if (history.count == history_slots + 1) {
        for (int i = 1; i < history_slots; ++i) std::memcpy(history.slots[i - 1], history.slots[i], history_slot_size);
        history.count = history_slots;
    }
    std::memset(history.slots[history.next], 0, history_slot_size);
    std::memcpy(history.slots[history.next], resolved, std::strlen(resolved));
    if (history.next < history_slots - 1) ++history.next;
    rewrite_history_file();
}

void resolve_path(const char* input, std::span<char> output) {
    if (output.empty()) return;
    output[0] = '\0';
    auto& dos = machine::pc().dos();
    char drive_letter;
    if (input[0] != '\0' && input[1] == ':') {
        drive_letter = input[0];
        if (drive_letter >= 'a' && drive_letter <= 'z') drive_letter = static_cast<char>(drive_letter - 32);
        input += 2;
    } else {
        drive_letter = static_cast<char>('A' + dos.current_drive());
    }

    auto current_directory = [&](std::string& dir) {
        if (drive_letter < 'A' || drive_letter > 'Z') return false;
        if (dos.current_directory(drive_letter - 'A' + 1, dir) != machine::DosError::ok) return false;
        dir.push_back('\0');
        console::repair_e5(std::span<char>(dir.data(), dir.size()));
        dir.pop_back();
        return true;
    };

    std::string source;
    if (input[0] == '\0') {
        std::string dir;
        if (!current_directory(dir)) return;
        source = "\\" + dir;
    } else if (is_separator(input[0])) {
        source = input + 1;
    } else {
        std::string dir;
        if (!current_directory(dir)) return;
        source = "\\" + dir + (dir.empty() ? "" : "\\") + input;
    }

    std::string out{drive_letter, ':'};
    std::size_t i = 0;
    while (i <= source.size()) {
        std::string component;
        while (i < source.size() && !is_separator(source[i])) {
            const char c = source[i];
            if (console::is_lead_byte(byte(c)) && i + 1 < source.size() && console::may_be_trail_byte(byte(source[i + 1]))) {
                component += c;
                component += source[i + 1];
                i += 2;
                continue;
            }
            component += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            ++i;
        }
        ++i;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            const std::size_t cut = last_separator(out);
            if (cut != std::string::npos) out.resize(cut);
            continue;
        }
        out += '\\';
        out += component;
    }
    if (out.size() == 2) out += '\\';
    if (out.size() + 1 > output.size()) return;
    std::memcpy(output.data(), out.c_str(), out.size() + 1);
}

}  // namespace dirselect
