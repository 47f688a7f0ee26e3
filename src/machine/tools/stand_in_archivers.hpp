#pragma once
// The archiver stand-ins of Z:. LHA reads LZH archives with liblhasa and
// writes them with our own writer (a self-extracting file's program is
// sfx/extractor.asm); PKZIP and PKUNZIP work through Info-ZIP
// zip and unzip, the ARC programs through arc. Each takes the forms the
// program's command lines use, resolves every path through the machine's
// DOS, writes its messages to its standard output and returns a DOS exit
// code (exit_codes below).
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/dos/stand_in.hpp"
#include "machine/pc/config.hpp"

namespace machine {

namespace exit_codes {
inline constexpr int ok = 0;
inline constexpr int some_failed = 1;   // a name matched nothing, or a member was not written
inline constexpr int bad_archive = 2;   // the archive cannot be read or rewritten
inline constexpr int bad_command = 3;   // the command line is not understood
}  // namespace exit_codes

// LHA: e (extract), d (delete), s (self-extracting file), m (move files in).
std::unique_ptr<StandIn> make_lha_stand_in();
// LFD and LHE: LHA's extraction under their own names.
std::unique_ptr<StandIn> make_lfd_stand_in();
std::unique_ptr<StandIn> make_lhe_stand_in();

std::unique_ptr<StandIn> make_pkzip_stand_in();
std::unique_ptr<StandIn> make_pkunzip_stand_in();

// PKARC and PKPAK put in and delete; PKXARC and PKUNPAK extract.
std::unique_ptr<StandIn> make_pkarc_stand_in();
std::unique_ptr<StandIn> make_pkpak_stand_in();
std::unique_ptr<StandIn> make_pkxarc_stand_in();
std::unique_ptr<StandIn> make_pkunpak_stand_in();

// The program part of a self-extracting file that LHA s writes: an MZ image
// whose header gives its own length, so that a reader finds the archive
// right behind it. Run on DOS it extracts every member of that archive into
// the current directory (sfx/extractor.asm).
std::vector<std::uint8_t> self_extractor();

}  // namespace machine
