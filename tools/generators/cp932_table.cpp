// Writes CP932 as the C library's converter has it, as a C++ source of
// tables (argument: the file to write). Run at build time, so that the
// program converts host names and its texts without loading a conversion
// module, exactly as the converter would.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // The whole of in converted, or nothing.
    std::optional<std::string> run(const std::string& in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char out[16];
        char* dst = out;
        std::size_t dst_left = sizeof out;
        if (iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || src_left != 0)
            return std::nullopt;
        return std::string(out, static_cast<std::size_t>(dst - out));
    }

private:
    iconv_t cd_;
};

// Characters go in and out as UTF-32: the mapping is the same whatever form
// of Unicode the other side has.
constexpr const char* unicode = "UTF-32LE";

// The one character of the Basic Multilingual Plane a text holds, or 0.
char32_t only_character(const std::string& s) {
    if (s.size() != 4) return 0;
    char32_t c = 0;
    for (int i = 3; i >= 0; --i) c = c << 8 | static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]);
    return c <= 0xFFFF ? c : 0;
}

std::string text_of(char32_t c) {
    return {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8 & 0xFF), static_cast<char>(c >> 16 & 0xFF), '\0'};
}

void rows(std::FILE* f, const std::vector<unsigned>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        std::fprintf(f, "%s0x%04X,", i % 12 ? " " : i ? "\n    " : "    ", values[i]);
    std::fprintf(f, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cp932_table OUTPUT.cpp\n");
        return 2;
    }
    Converter from(unicode, "CP932"), to("CP932", unicode);
    if (!from.ok() || !to.ok()) {
        std::fprintf(stderr, "cp932_table: the C library converts no CP932 here\n");
        return 1;
    }
    // The bytes 80h-FFh alone, then as lead bytes before every byte.
    std::vector<unsigned> single(128, 0);
    std::vector<std::pair<unsigned, char32_t>> pairs;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        if (const auto u = from.run(std::string(1, static_cast<char>(b)))) {
            single[b - 0x80] = only_character(*u);
            continue;
        }
        for (unsigned t = 0; t <= 0xFF; ++t) {
            const std::string in{static_cast<char>(b), static_cast<char>(t)};
            if (const auto u = from.run(in); u && only_character(*u)) pairs.emplace_back(b << 8 | t, only_character(*u));
        }
    }
    if (pairs.empty()) {
        std::fprintf(stderr, "cp932_table: the converter knows no double-byte character\n");
        return 1;
    }
    unsigned first_trail = 0xFF, last_trail = 0;
    std::vector<int> lead_index(128, -1);
    int leads = 0;
    for (const auto& [code, u] : pairs) {
        first_trail = std::min(first_trail, code & 0xFF);
        last_trail = std::max(last_trail, code & 0xFF);
        if (lead_index[(code >> 8) - 0x80] < 0) lead_index[(code >> 8) - 0x80] = leads++;
    }
    const unsigned trails = last_trail - first_trail + 1;
    std::vector<unsigned> double_byte(static_cast<std::size_t>(leads) * trails, 0);
    for (const auto& [code, u] : pairs)
        double_byte[static_cast<std::size_t>(lead_index[(code >> 8) - 0x80]) * trails + (code & 0xFF) - first_trail] = u;
    // Every character of the Basic Multilingual Plane back, by code.
    std::vector<unsigned> back_from, back_to;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto bytes = to.run(text_of(c));
        if (!bytes || bytes->empty() || bytes->size() > 2) continue;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<std::uint8_t>((*bytes)[i])); };
        back_from.push_back(c);
        back_to.push_back(bytes->size() == 1 ? byte(0) : byte(0) << 8 | byte(1));
    }

    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Made at build time by tools/generators/cp932_table.cpp from the C library's converter.\n");
    std::fprintf(f, "#include \"machine/display/cp932_table.hpp\"\n\nnamespace machine::cp932_table {\n\n");
    std::fprintf(f, "const std::uint16_t single_byte[128] = {\n");
    rows(f, single);
    std::fprintf(f, "};\n\nconst std::int8_t lead_index[128] = {\n");
    for (std::size_t i = 0; i < lead_index.size(); ++i)
        std::fprintf(f, (i % 16 == 0) ? (i ? "\n    %d," : "    %d,") : " %d,", lead_index[i]);
    std::fprintf(f, "\n};\n\nconst std::uint8_t first_trail = 0x%02X;\nconst std::uint8_t trail_count = %u;\n\n", first_trail, trails);
    std::fprintf(f, "const std::uint16_t double_byte[%zu] = {\n", double_byte.size());
    rows(f, double_byte);
    std::fprintf(f, "};\n\nconst std::uint16_t back_from[%zu] = {\n", back_from.size());
    rows(f, back_from);
    std::fprintf(f, "};\n\nconst std::uint16_t back_to[%zu] = {\n", back_to.size());
    rows(f, back_to);
    std::fprintf(f, "};\n\nconst std::size_t back_count = %zu;\n\n}  // namespace machine::cp932_table\n", back_from.size());
    return std::fclose(f) == 0 ? 0 : 1;
}
