/*
 * Writes one numbered dump of the machine's screen, first the decoded text and then the image. Any
 * failure throws, and files already written stay in place.
 */
#include "frontends/screen_dump.hpp"

#include <cstdio>
#include <stdexcept>

#include "frontends/c_file.hpp"
#include "frontends/png_writer.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/machine.hpp"

namespace frontends {

std::string screen_text(machine::Machine& m) { return machine::decode_screen(m).to_text(); }

std::string dump_name(unsigned number) {
    // Room for the digits of any 32-bit number, which needs at most 10, and the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "%03u", number);
    return name;
}

void write_dump(machine::Machine& m, const std::filesystem::path& dir, unsigned number) {
    std::error_code ec;
    // An existing folder is no error, so repeated dumps can share one.
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir.string() + ": " + ec.message());

    const std::filesystem::path txt = dir / (dump_name(number) + ".txt");
    {
        // The block closes the text file before the image is begun.
        const std::string text = screen_text(m);
        const CFile out(std::fopen(txt.c_str(), "wb"));
        if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || std::fflush(out.get()) != 0)
            throw std::runtime_error("cannot write " + txt.string());
    }
    write_png(dir / (dump_name(number) + ".png"), m.video_memory());
}

}  // namespace frontends
