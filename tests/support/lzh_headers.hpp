#pragma once
// Hand-made LZH headers for archives too big to write through the writer:
// the header goes in front, the data is written (or left a hole) after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A level-0 header of a stored member: sizes and CRC as given.
inline std::vector<std::uint8_t> level0_header(const std::string& name, std::uint64_t size, std::uint16_t crc) {
    std::vector<std::uint8_t> h(22 + name.size() + 2, 0);
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    const std::string method = "-lh0-";
    std::copy(method.begin(), method.end(), h.begin() + 2);
    for (int k = 0; k < 4; ++k) h[7 + k] = h[11 + k] = static_cast<std::uint8_t>(size >> (8 * k));
    h[17] = 0x21;  // 1980-01-01
    h[19] = 0x20;
    h[21] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), h.begin() + 22);
    h[22 + name.size()] = static_cast<std::uint8_t>(crc);
    h[23 + name.size()] = static_cast<std::uint8_t>(crc >> 8);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    h[1] = static_cast<std::uint8_t>(sum);
    return h;
}

}  // namespace testing_support
