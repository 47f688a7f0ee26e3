// Z: of a run that was given no program directory: its programs are known
// to DOS at once and reach the host only when a path in Z: is wanted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "machine/dos/command_interpreter.hpp"
#include "machine/dos/dos_test_support.hpp"
#include "machine/dos/stand_in.hpp"

using namespace machine;
using dos_test::DosMachine;
using dos_test::private_directories;
using dos_test::ScopedTmpdir;
using dos_test::TempTree;
namespace fs = std::filesystem;

namespace {

using Listed = std::tuple<std::string, std::uint32_t, int>;  // name, size, attributes

std::vector<Listed> listing(Dos& dos, const std::string& pattern) {
    std::vector<Listed> out;
    FindData f;
    for (DosError e = dos.find_first(pattern, dos_attr::all, f); e == DosError::ok; e = dos.find_next(f))
        out.emplace_back(f.name, f.size, f.attrib);
    return out;
}

std::unique_ptr<StandIn> probe(int& calls) {
    return make_stand_in("PROBE", "PROBE.EXE", [&calls](Machine&, std::span<const std::string>, StandInIo&) {
        ++calls;
        return 7;
    });
}

TEST(ProgramDrive, ProgramsAreListedFoundAndRunWithNothingWritten) {
    TempTree tmp;
    const ScopedTmpdir scoped(tmp.str());
    DosMachine own;
    int calls = 0;
    own.m->interpreter().add_stand_in(probe(calls));

    // The same listing as a Z: whose files are on the host.
    TempTree given_z;
    DosConfig with_directory;
    with_directory.program_directory = given_z.str();
    DosMachine given(with_directory);
    int given_calls = 0;
    given.m->interpreter().add_stand_in(probe(given_calls));
    const std::vector<Listed> listed = listing(own.dos(), "Z:\\*.*");
    EXPECT_EQ(listed, listing(given.dos(), "Z:\\*.*"));
    EXPECT_NE(std::find(listed.begin(), listed.end(),
                        Listed{"LHA.EXE", std::string("ZARVO machine program LHA\r\n").size(), dos_attr::archive}),
              listed.end());
    EXPECT_EQ(listing(own.dos(), "Z:\\PROBE.EXE"), (std::vector<Listed>{{"PROBE.EXE", 29, dos_attr::archive}}));
    // A program that comes after Z: was listed is in the next listing.
    ASSERT_TRUE(own.dos().install_program_file("LATE.COM", "late"));
    EXPECT_EQ(listing(own.dos(), "Z:\\LATE.COM"), (std::vector<Listed>{{"LATE.COM", 4, dos_attr::archive}}));

    Dos& dos = own.dos();
    EXPECT_EQ(dos.search_file("LHA.EXE"), "Z:\\LHA.EXE");
    EXPECT_EQ(dos.search_file("lfd.exe"), std::nullopt);
    std::uint8_t attributes = 0;
    EXPECT_EQ(dos.get_attributes("Z:\\pkzip.exe", attributes), DosError::ok);
    EXPECT_EQ(attributes, dos_attr::archive);
    EXPECT_EQ(dos.get_attributes("Z:\\NOPE.EXE", attributes), DosError::file_not_found);
    FindData f;
    EXPECT_EQ(dos.find_first("Z:\\LHA.EXE\\*.*", dos_attr::all, f), DosError::path_not_found);
    EXPECT_EQ(dos.chdir("Z:\\"), DosError::ok);
    std::string full;
    EXPECT_EQ(dos.full_path("Z:vz.com", full), DosError::ok);
    EXPECT_EQ(full, "Z:\\VZ.COM");

    // Run by name, by file name and by path; a name Z: lacks is no program.
    CommandInterpreter& cmd = own.m->interpreter();
    for (const char* line : {"/c PROBE a", "/c probe.exe b", "/c Z:\\PROBE.EXE c", "/c Z:PROBE d"})
        EXPECT_EQ(cmd.run(line), 7) << line;
    EXPECT_EQ(calls, 4);
    EXPECT_NE(cmd.run("/c Z:\\NOPE"), 7);

    EXPECT_TRUE(private_directories(tmp, "zarvo-z-").empty()) << "lookups and runs wrote nothing";
}

// Anything that needs Z: on the host makes it there, the programs' files in
// it, and it goes with the run.
TEST(ProgramDrive, APathInZMakesItOnTheHostWithTheProgramsFiles) {
    struct Case {
        const char* what;
        std::function<void(Dos&)> act;
        const char* also_there;  // a host name the act made, or null
    };
    const Case cases[] = {
        {"a file made there",
         [](Dos& dos) {
             FileHandle h = 0;
             ASSERT_EQ(dos.create("Z:\\NEW.TXT", 0, h), DosError::ok);
             dos.close(h);
         },
         "new.txt"},
        {"a directory made there", [](Dos& dos) { ASSERT_EQ(dos.mkdir("Z:\\SUB"), DosError::ok); }, "sub"},
        {"a program's host path", [](Dos& dos) { ASSERT_TRUE(dos.dos_to_host_path("Z:\\LHA.EXE")); }, nullptr},
        {"the drive's host directory", [](Dos& dos) { ASSERT_NE(dos.drive_host_directory('Z' - 'A'), ""); }, nullptr},
        {"a program opened", [](Dos& dos) {
             FileHandle h = 0;
             ASSERT_EQ(dos.open("Z:\\COMMAND.COM", OpenMode::read, h), DosError::ok);
             std::uint8_t buffer[64];
             std::size_t n = 0;
             ASSERT_EQ(dos.read(h, buffer, n), DosError::ok);
             EXPECT_EQ(std::string(buffer, buffer + n), "ZARVO machine program COMMAND\r\n");
             dos.close(h);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tmp;
        const ScopedTmpdir scoped(tmp.str());
        fs::path made;
        {
            DosMachine own;
            std::vector<Listed> before = listing(own.dos(), "Z:\\*.*");
            c.act(own.dos());
            const std::vector<fs::path> dirs = private_directories(tmp, "zarvo-z-");
            ASSERT_EQ(dirs.size(), 1u);
            made = dirs.front();
            EXPECT_EQ(own.dos().drive_host_directory('Z' - 'A'), made.string());
            std::ifstream lha(made / "lha.exe", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lha), {}), "ZARVO machine program LHA\r\n");
            if (c.also_there) {
                EXPECT_TRUE(fs::exists(made / c.also_there));
            }
            // DOS sees the same files, now from the host.
            std::vector<Listed> after = listing(own.dos(), "Z:\\*.*");
            if (c.also_there)
                after.erase(std::remove_if(after.begin(), after.end(),
                                           [](const Listed& l) { return std::get<0>(l) == "NEW.TXT" || std::get<0>(l) == "SUB"; }),
                            after.end());
            EXPECT_EQ(after, before);
        }
        EXPECT_FALSE(fs::exists(made)) << "the run's Z: goes with it";
    }
}

}  // namespace
