/*
 * Converts the whole text in one iconv call, or returns nothing.
 */
#include "frontends/cp932.hpp"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace frontends {

namespace {
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
}  // namespace

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    iconv_t raw = iconv_open("CP932", "UTF-8");
    // Tested before cd takes ownership, because iconv_close must not get the failure value.
    if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    const std::unique_ptr<void, IconvCloser> cd(raw);

    // iconv wants a pointer to non-const input, hence the copy.
    std::string in(utf8);
    std::string out(in.size() * 2 + 4, '\0');
    char* in_at = in.data();
    std::size_t in_left = in.size();
    char* out_at = out.data();
    std::size_t out_left = out.size();
    // Every UTF-8 character becomes at most two bytes, so the output never fills.
    if (iconv(raw, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    // Cuts the unused tail: "abc" gets 10 bytes and keeps 3.
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace frontends
