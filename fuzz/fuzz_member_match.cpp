// The stand-ins' member matcher. Input lines: a wanted name, then stored
// names. A stored path the matcher accepts for extraction lands inside the
// target on the host; the name comparison is symmetric; a name that is no
// wildcard chooses at most one member, and a name chooses the one member
// stored under exactly its bytes when there is one; "*.*" chooses every member.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "machine/dos/dos.hpp"
#include "machine/tools/archiver_support.hpp"
#include "machine/tools/member_match.hpp"

namespace {

std::vector<std::string> lines(std::string_view input) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t end = input.find('\n');
        out.emplace_back(input.substr(0, end));
        if (end == std::string_view::npos) return out;
        input.remove_prefix(end + 1);
    }
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
    const auto p = path.lexically_normal();
    auto d = dir.lexically_normal();
    auto [end, rest] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
    return end == d.end() && rest != p.end();
}

void check_path_inside(fuzz::MachineOnDrive& m, const std::string& stored) {
    const auto parts = machine::member_path_inside(stored);
    if (!parts) return;
    FUZZ_CHECK(!parts->empty());
    for (const std::string& part : *parts) {
        FUZZ_CHECK(!part.empty() && part != "." && part != "..");
        FUZZ_CHECK(machine::last_component_start(part) == 0);
    }
    const std::string relative = machine::join_dos_path(*parts);
    FUZZ_CHECK(machine::member_path_inside(relative) == parts);
    const auto host = m.machine().dos().dos_to_host_path(machine::archiver::target_path("C:\\OUT\\", relative));
    if (host) {
        if (!inside(*host, m.drive().path() / "OUT")) {
            std::fprintf(stderr, "stored name lands at %s\n", host->c_str());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MachineOnDrive m;
    const std::vector<std::string> in = lines(fuzz::text(data, size));
    const std::string& wanted = in.front();
    const std::span<const std::string> stored = std::span(in).subspan(1);

    std::vector<std::vector<std::string>> members;
    for (const std::string& s : stored) {
        check_path_inside(m, s);
        FUZZ_CHECK(machine::last_component_start(s) <= s.size());
        FUZZ_CHECK(machine::same_member_name(s, s));
        FUZZ_CHECK(machine::same_member_name(wanted, s) == machine::same_member_name(s, wanted));
        members.push_back(machine::member_name_forms(s, true));
        FUZZ_CHECK(members.back().front() == s);
    }
    check_path_inside(m, wanted);

    const bool wildcard = wanted.find_first_of("*?") != std::string::npos;
    for (const bool with_directory : {false, true}) {
        const machine::MemberChoice c = machine::choose_members(std::span(&wanted, 1), members, with_directory);
        FUZZ_CHECK(std::is_sorted(c.chosen.begin(), c.chosen.end()));
        FUZZ_CHECK(std::adjacent_find(c.chosen.begin(), c.chosen.end()) == c.chosen.end());
        FUZZ_CHECK(c.chosen.empty() || c.chosen.back() < members.size());
        FUZZ_CHECK(c.not_found.empty() || c.chosen.empty());
        FUZZ_CHECK(c.ambiguous.empty() || c.chosen.empty());
        // A name that is no wildcard never stands for two members.
        if (!wildcard) FUZZ_CHECK(c.chosen.size() <= 1);
    }
    // The one member stored under exactly the wanted bytes is the one chosen
    // ("*.*" stays every member).
    if (wanted != "*.*" && std::count(stored.begin(), stored.end(), wanted) == 1) {
        const auto at = static_cast<std::size_t>(std::find(stored.begin(), stored.end(), wanted) - stored.begin());
        FUZZ_CHECK(machine::choose_members(std::span(&wanted, 1), members, true).chosen == std::vector<std::size_t>{at});
    }
    const std::string every = "*.*";
    FUZZ_CHECK(machine::choose_members(std::span(&every, 1), members, false).chosen.size() == members.size());
    return 0;
}
