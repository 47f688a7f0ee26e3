/*
 * Turns the launcher's arguments into a LaunchOptions through one table, option_entries, which
 * also supplies the lines of the help text. parse_options splits each argument into a name and a
 * value, finds the name in the table and calls that entry's setter, which checks the value and
 * stores it. Setters report a refused value by throwing OptionError, so the caller gets either a
 * complete LaunchOptions or an exception. An option missing from the table is neither accepted nor
 * listed in the help.
 */
#include "frontends/options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <span>
#include <string_view>

namespace frontends {

namespace {

using Setter = void (*)(LaunchOptions&, std::string_view value, std::string_view option);

// One row of the option table. The views do not own their text, so rows are built from string
// literals. A null set marks a row that exists for the help alone, which find_option passes over.
struct OptionEntry {
    std::string_view name;
    std::string_view value_name;  // empty: the option takes no value
    std::string_view help;
    Setter set;
};

// Being noreturn matters to the setters: they dereference an optional or index a value right after
// the check that calls this, with no return of their own.
[[noreturn]] void bad_value(std::string_view option, std::string_view value, std::string_view expected) {
    throw OptionError("bad value '" + std::string(value) + "' for --" + std::string(option) + ": expected " +
                      std::string(expected));
}

// Reads a decimal number that must fill the whole string. Empty text, a sign, a space, trailing
// characters ("12x") and a value too large for unsigned long all give nullopt, so callers have
// only the range left to check.
std::optional<unsigned long> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars stops quietly at the first character that is not a digit, so the end position has
    // to be compared as well as the error code.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return n;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values,
    // for which its behaviour is undefined.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Catches "--keys=" and an empty next argument, both of which parse_options passes on as an empty
// value.
void need_value(std::string_view option, std::string_view value) {
    if (value.empty()) throw OptionError("option --" + std::string(option) + " needs a value");
}

// The Gregorian rule: 2000 is a leap year, 2100 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, since it indexes the table unchecked; set_clock tests the month before it
// calls this.
int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

void set_display(LaunchOptions& o, std::string_view v, std::string_view opt) {
    if (v == "terminal") o.display = Display::terminal;
    else if (v == "window") o.display = Display::window;
    else if (v == "none") o.display = Display::none;
    else bad_value(opt, v, "terminal, window or none");
}

void set_scale(LaunchOptions& o, std::string_view v, std::string_view opt) {
    // number gives nullopt for text that is not a number, so the range tests after !n never touch
    // an empty optional.
    const auto n = number(v);
    if (!n || *n < 1 || *n > 16) bad_value(opt, v, "a whole factor from 1 to 16");
    o.scale = static_cast<unsigned>(*n);
}

void set_terminal(LaunchOptions& o, std::string_view v, std::string_view opt) {
    need_value(opt, v);
    o.terminal_command = std::string(v);
}

void set_keys(LaunchOptions& o, std::string_view v, std::string_view opt) {
    need_value(opt, v);
    o.keys = std::string(v);
}

void set_dump(LaunchOptions& o, std::string_view v, std::string_view opt) {
    need_value(opt, v);
    o.dump_dir = std::string(v);
}

// Takes "d=/home/user" as drive D and folder "/home/user". The length test comes first, as it
// makes v[0] and v[1] readable and rules out an empty folder. Each use appends a pair, so the
// option can be repeated; whether the folder exists is not checked here.
void set_drive(LaunchOptions& o, std::string_view v, std::string_view opt) {
    if (v.size() < 3 || v[1] != '=' || !std::isalpha(static_cast<unsigned char>(v[0])))
        bad_value(opt, v, "a drive letter, '=' and a folder (D=/home/user)");
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    o.config.dos.drives.emplace_back(letter, std::string(v.substr(2)));
}

void set_env(LaunchOptions& o, std::string_view v, std::string_view opt) {
    // Only the first '=' divides, so "A=b=c" sets A to "b=c". One at position 0 would leave the
    // name empty and is refused.
    const std::size_t eq = v.find('=');
    if (eq == std::string_view::npos || eq == 0) bad_value(opt, v, "NAME=VALUE (an empty VALUE removes NAME)");
    o.config.dos.environment.emplace_back(std::string(v.substr(0, eq)), std::string(v.substr(eq + 1)));
}

void set_command_log(LaunchOptions& o, std::string_view v, std::string_view opt) {
    need_value(opt, v);
    o.config.dos.command_log = std::string(v);
}

// Checks in three stages, each relying on the one before: the length and separators, then the
// digits of each field, then the ranges. All three fail with the same message.
void set_clock(LaunchOptions& o, std::string_view v, std::string_view opt) {
    constexpr std::string_view form = "YYYY-MM-DDTHH:MM:SS, from 1980 to 2099";
    // Positions of the separators in YYYY-MM-DDTHH:MM:SS.
    if (v.size() != 19 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':')
        bad_value(opt, v, form);
    // Reads len digits at position at. The length check above keeps the indexes inside v, and the
    // digit check means number cannot fail, so its result is dereferenced directly. For
    // "2024-02-29T12:00:00", field(5, 2) gives 2.
    const auto field = [&](std::size_t at, std::size_t len) {
        for (std::size_t i = at; i < at + len; ++i)
            if (!std::isdigit(static_cast<unsigned char>(v[i]))) bad_value(opt, v, form);
        return static_cast<int>(*number(v.substr(at, len)));
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    // A DOS date cannot hold a year outside 1980-2099 as the clock gives it.
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        bad_value(opt, v, form);
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so February 2024 is stored as 124 and 1.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value leaves it to the C library to work out whether daylight saving applies when
    // the local time is converted.
    t.tm_isdst = -1;
    o.config.clock.fixed_start = t;
}

// Splits at the first dot and needs a number on each side, so "5", "5." and "3.30.1" are refused.
// The minor part is limited by its digits rather than its value: two at most, which keeps it to 99
// and inside an unsigned char.
void set_dos_version(LaunchOptions& o, std::string_view v, std::string_view opt) {
    constexpr std::string_view form = "MAJOR.MINOR such as 3.30 or 5.0";
    const std::size_t dot = v.find('.');
    if (dot == std::string_view::npos) bad_value(opt, v, form);
    // Kept as text because the count of digits decides the value below: "3.3" and "3.30" both give
    // 30, while "3.05" gives 5.
    const std::string_view minor_text = v.substr(dot + 1);
    const auto major = number(v.substr(0, dot));
    const auto minor = number(minor_text);
    if (!major || !minor || *major < 1 || *major > 99 || minor_text.size() > 2) bad_value(opt, v, form);
    o.config.dos.major = static_cast<unsigned char>(*major);
    // "3.3" is DOS 3.30, as the version is written.
    o.config.dos.minor = static_cast<unsigned char>(minor_text.size() == 1 ? *minor * 10 : *minor);
}

// A comma-joined list of names, each switching one flag on.
struct NamedFlag {
    // Compared with the lowered input, so it has to be written in lower case to match.
    std::string_view name;
    bool* flag;
};

// Walks the list one comma at a time and sets the flag behind each name, whatever its case. Flags
// are only ever switched on, so repeating the option adds to what earlier uses chose. An empty
// name, as in "atok," or "atok,,mttk", matches nothing and is refused as unknown.
void set_flags(std::string_view v, std::string_view opt, std::span<const NamedFlag> flags, std::string_view expected) {
    need_value(opt, v);
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = v.find(',', from);
        // Without a further comma the name runs to the end of v. For "atok,mttk" the first pass
        // takes 4 characters from 0, the second takes the rest from 5.
        const std::string name = lower(v.substr(from, comma == std::string_view::npos ? v.npos : comma - from));
        const auto it = std::find_if(flags.begin(), flags.end(), [&](const NamedFlag& f) { return f.name == name; });
        if (it == flags.end())
            throw OptionError("unknown name '" + name + "' for --" + std::string(opt) + ": expected " + std::string(expected));
        *it->flag = true;
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
}

void set_resident(LaunchOptions& o, std::string_view v, std::string_view opt) {
    machine::ResidentConfig& r = o.config.residents;
    // The pointers lead straight into o.config, so set_flags writes the options themselves. A new
    // resident needs a row here, a mention in the message below and one in the help entry.
    const NamedFlag flags[] = {{"qrvwu", &r.qrvwu}, {"atok", &r.atok}, {"mttk", &r.mttk},
                               {"aisoft", &r.aisoft}, {"monitor", &r.directory_monitor}};
    set_flags(v, opt, flags, "qrvwu, atok, mttk, aisoft or monitor, joined by commas");
}

void set_stand_in(LaunchOptions& o, std::string_view v, std::string_view opt) {
    machine::StandInConfig& s = o.config.stand_ins;
    const NamedFlag flags[] = {{"pkpak", &s.pkpak}, {"lfd", &s.lfd}, {"lhe", &s.lhe}};
    set_flags(v, opt, flags, "pkpak, lfd or lhe, joined by commas");
}

void set_ems_pages(LaunchOptions& o, std::string_view v, std::string_view opt) {
    // 2048 pages of 16 KiB are the 32 MiB a LIM 4.0 manager can hold.
    const auto n = number(v);
    if (!n || *n > 2048) bad_value(opt, v, "a number of 16 KiB pages from 0 (no manager) to 2048");
    o.config.residents.ems_free_pages = static_cast<unsigned>(*n);
}

void set_far_heap(LaunchOptions& o, std::string_view v, std::string_view opt) {
    const auto n = number(v);
    // 655360 is 640 KiB, the whole of a PC's conventional memory. Zero is refused here, unlike in
    // set_ems_pages, where it has a meaning.
    if (!n || *n < 1 || *n > 640 * 1024) bad_value(opt, v, "a number of bytes from 1 to 655360");
    o.config.memory.far_heap_bytes = static_cast<std::size_t>(*n);
}

void set_font_dir(LaunchOptions& o, std::string_view v, std::string_view opt) {
    need_value(opt, v);
    o.config.font.directory = std::string(v);
}

void set_help(LaunchOptions& o, std::string_view, std::string_view) { o.help = true; }
void set_version(LaunchOptions& o, std::string_view, std::string_view) { o.version = true; }

// The order here is the order of the help. An empty value_name makes parse_options refuse "=value"
// and leave the next argument alone. The last row only documents "--", which parse_options handles
// before any lookup.
constexpr std::array<OptionEntry, 18> option_entries{{
    {"help", "", "show this help and exit", set_help},
    {"version", "", "show the version and exit", set_version},
    {"display", "terminal|window|none", "how the screen is shown (terminal at one, else window on a desktop)",
     set_display},
    {"scale", "N", "the window's whole scaling factor (default: the largest that fits the screen)", set_scale},
    {"terminal", "CMD", "the terminal emulator for host programs when no terminal started the window", set_terminal},
    {"keys", "SCRIPT", "take keys from a script file (- for standard input)", set_keys},
    {"dump", "DIR", "write the screen as NNN.txt and NNN.png at each snap and at the end", set_dump},
    {"drive", "X=DIR", "map DOS drive X to a host folder (repeatable)", set_drive},
    {"env", "NAME=VALUE", "set a DOS environment variable; an empty VALUE removes it (repeatable)", set_env},
    {"command-log", "FILE", "log every command line the command interpreter receives", set_command_log},
    {"clock", "YYYY-MM-DDTHH:MM:SS", "fix the machine's clock at this local time", set_clock},
    {"dos-version", "MAJOR.MINOR", "the DOS version the machine reports (default 5.0)", set_dos_version},
    {"resident", "NAME[,NAME...]", "load residents: qrvwu, atok, mttk, aisoft, monitor (repeatable)", set_resident},
    {"stand-in", "NAME[,NAME...]", "also provide the archivers pkpak (PKPAK, PKUNPAK), lfd, lhe (repeatable)", set_stand_in},
    {"ems-pages", "N", "free 16 KiB pages of expanded memory; 0 means no manager (default 0)", set_ems_pages},
    {"far-heap", "BYTES", "memory DOS leaves for the program's far heap (default 409600)", set_far_heap},
    {"font-dir", "DIR", "folder of the 16-dot bitmap fonts", set_font_dir},
    {"", "", "end of the machine options; the program's arguments follow", nullptr},
}};

const OptionEntry* find_option(std::string_view name) {
    // Testing set first keeps the help-only row from matching the empty name in "--=x", which
    // would otherwise lead to a call through a null pointer.
    for (const OptionEntry& entry : option_entries)
        if (entry.set && entry.name == name) return &entry;
    return nullptr;
}

}  // namespace

// Options are applied from left to right, so a later --scale replaces an earlier one while --drive
// and --env accumulate. Seeing --help does not stop the loop: a bad option after it still throws.
LaunchOptions parse_options(std::span<const std::string> args) {
    LaunchOptions options;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Must be tested before the prefix check, which "--" also passes. The extra step leaves
        // "--" itself out of the program's arguments.
        if (arg == "--") {
            ++i;
            break;
        }
        if (!arg.starts_with("--")) break;
        const std::string_view body = arg.substr(2);
        // Only the first '=' ends the name, so "--drive=D=/home/user" gives the name "drive" and
        // the value "D=/home/user". Without one, eq is npos and substr takes the whole body.
        const std::size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        const OptionEntry* entry = find_option(name);
        if (!entry) throw OptionError("unknown option --" + std::string(name) + " (see --help)");
        std::string_view value;
        if (entry->value_name.empty()) {
            if (eq != std::string_view::npos) throw OptionError("option --" + std::string(name) + " takes no value");
        } else if (eq != std::string_view::npos) {
            value = body.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // Consumes the next argument whatever it looks like, even one that begins with "--".
            // The increment keeps the loop from reading it again as an option.
            value = args[++i];
        } else {
            throw OptionError("option --" + std::string(name) + " needs a value");
        }
        // The value is a view into args, so setters copy what they keep.
        entry->set(options, value, name);
    }
    // i stands at the first argument that is not an option, or at args.size() when there is none,
    // which gives an empty list. Nothing from here on is interpreted.
    options.program_args.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return options;
}

std::string help_text() {
    std::string text =
        "Usage: zarvoj [MACHINE OPTION]... ARCHIVE [/Eeditor] [/Ppager]\n"
        "Runs ZARVOJ, the archive shell, on an emulated PC.\n"
        "\n"
        "Machine options (before the program's arguments):\n";
    for (const OptionEntry& entry : option_entries) {
        std::string left = "  --" + std::string(entry.name);
        if (!entry.value_name.empty()) left += "=" + std::string(entry.value_name);
        // Descriptions start at column 32. An entry that fills or passes it, such as "
        // --display=terminal|window|none" with exactly 32 characters, gets two spaces instead so
        // that the two parts stay apart.
        if (left.size() < 32) left.resize(32, ' ');
        else left += "  ";
        text += left + std::string(entry.help) + "\n";
    }
    text +=
        "\n"
        "At a terminal without the kitty keyboard protocol (tmux, screen and most\n"
        "others cannot report Shift held alone), Ctrl+\\ holds Shift for the\n"
        "program until the next key, like a sticky key.\n"
        "\n"
        "Exit status: the program's own (0, or 1 after an error), 2 for a bad\n"
        "command line or key script, 3 when the key script ran out while the\n"
        "program waited for a key, 70 when the machine failed.\n";
    return text;
}

// ZARVO_VERSION has to be a string literal, since it is joined to the one before it at compile
// time.
std::string version_text() { return "zarvoj " ZARVO_VERSION; }

}  // namespace frontends
