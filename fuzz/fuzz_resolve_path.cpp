// Typed paths normalised: the result fits its buffer, names a drive's root
// and components without ".", ".." or empty ones, and resolves to itself.
#include <filesystem>
#include <string>
#include <vector>

#include "console/sjis_text.hpp"

#include "dirselect/path_history.hpp"
#include "fuzz_support.hpp"
#include "machine/dos/dos.hpp"

namespace {

struct Setup {
    Setup() {
        // The directories must exist on the host drive before chdir can enter them. A current
        // directory two levels deep gives relative input such as "..\X" something to climb out of.
        std::filesystem::create_directories(m.drive().path() / "WORK" / "SUB");
        FUZZ_CHECK(m.machine().dos().chdir("C:\\WORK\\SUB") == machine::DosError::ok);
    }
    fuzz::MachineOnDrive m;
};

constexpr std::size_t output_size = 80;

std::string resolve(const std::string& input) {
    char out[output_size + 1];
    // This guard byte lies just past the span handed over, so a write one byte too far changes it
    // and ends the run.
    out[output_size] = '#';
    dirselect::resolve_path(input.c_str(), std::span<char>(out, output_size));
    FUZZ_CHECK(out[output_size] == '#');
    FUZZ_CHECK(fuzz::terminated({out, output_size}));
    return out;
}

// The components after the root, a double-byte character's "\" kept inside.
std::vector<std::string> components(std::string_view path) {
    // Starting with one empty component makes a leading, doubled or trailing "\" show up as an
    // empty string: "A\" gives "A" and "", which the caller rejects.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (console::is_lead_byte(b) && i + 1 < path.size() && console::may_be_trail_byte(static_cast<std::uint8_t>(path[i + 1]))) {
            out.back() += path.substr(i, 2);
            ++i;
        } else if (path[i] == '\\') {
            out.emplace_back();
        } else {
            out.back() += path[i];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    // resolve_path takes a C string, so the input ends at its first NUL; without one, find returns
    // npos and substr keeps everything.
    const std::string input(fuzz::text(data, size).substr(0, fuzz::text(data, size).find('\0')));
    const std::string out = resolve(input);
    if (out.empty()) return 0;
    FUZZ_CHECK(out.size() >= 3 && out[1] == ':' && out[2] == '\\');
    // A bare root such as "C:\" is skipped, since components("") would return one empty component
    // and fail the check.
    if (out.size() > 3) {
        for (const std::string& c : components(out.substr(3))) FUZZ_CHECK(!c.empty() && c != "." && c != "..");
    }
    FUZZ_CHECK(resolve(out) == out);
    return 0;
}
