// Packs host files into an LZH archive with the machine's own writer, or
// measures its -lh5- encoder, for the benchmarks.
//
//   pack_lzh archive OUTPUT FILE...   members named by the files' base names
//   pack_lzh encode FILE              the -lh5- stream of FILE on standard output
//   pack_lzh sizes FILE               "OURS ZLIB": -lh5- bytes against zlib
//                                     level 9 with the same 8 KiB window
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/tools/lh5_encoder.hpp"
#include "machine/tools/lzh_writer.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// In one read: byte by byte would cost more than a tenth of encoding it.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::size_t zlib_size(const Bytes& data) {
    z_stream z{};
    // windowBits 13: the 8 KiB window of -lh5-; raw deflate, no header.
    if (deflateInit2(&z, 9, Z_DEFLATED, -13, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const std::size_t n = z.total_out;
    deflateEnd(&z);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "archive" && argc >= 3) {
            std::vector<machine::lzh::Member> members;
            for (int i = 3; i < argc; ++i) {
                std::string name = argv[i];
                if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
                machine::lzh::Member m;
                m.name = name;
                m.data = read_file(argv[i]);
                m.time = 852076800;  // 1997-01-01
                members.push_back(std::move(m));
            }
            write_file(argv[2], machine::lzh::write_archive(members));
            return 0;
        }
        if (mode == "encode" && argc == 3) {
            const Bytes packed = machine::lzh::compress_lh5(read_file(argv[2]));
            std::fwrite(packed.data(), 1, packed.size(), stdout);
            return 0;
        }
        if (mode == "sizes" && argc == 3) {
            const Bytes data = read_file(argv[2]);
            std::printf("%zu %zu\n", machine::lzh::compress_lh5(data).size(), zlib_size(data));
            return 0;
        }
        std::fprintf(stderr, "usage: pack_lzh archive OUTPUT FILE... | encode FILE | sizes FILE\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_lzh: %s\n", e.what());
        return 1;
    }
}
