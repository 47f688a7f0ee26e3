#include "frontends/screen_dump.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "frontends/png_writer.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/machine.hpp"

namespace frontends {

std::string screen_text(machine::Machine& m) { return machine::decode_screen(m).to_text(); }

std::string dump_name(unsigned number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03u", number);
    return name;
}

void write_dump(machine::Machine& m, const std::filesystem::path& dir, unsigned number) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot make " + dir.string() + ": " + ec.message());

    const std::filesystem::path txt = dir / (dump_name(number) + ".txt");
    {
        std::ofstream out(txt, std::ios::binary);
        out << screen_text(m);
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + txt.string());
    }
    write_png(dir / (dump_name(number) + ".png"), m.video_memory());
}

}  // namespace frontends
