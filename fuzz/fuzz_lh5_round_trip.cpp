// The -lh5-, -lh6- and -lh7- encoder over any bytes, read back by liblhasa:
// the stream must decode to exactly the input. The first byte picks the
// window and how many times the rest is repeated (each copy with one byte
// changed), so that short inputs still reach across a whole window.
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"
#include "machine/tools/lh5_encoder.hpp"
#include "machine/tools/lhasa_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace lzh = machine::lzh;
    if (size == 0) return 0;
    const int windows[] = {lzh::lh5_dictionary_bits, lzh::lh6_dictionary_bits, lzh::lh7_dictionary_bits};
    const char* const methods[] = {"-lh5-", "-lh6-", "-lh7-"};
    const int which = data[0] % 3;
    const int copies = 1 + (data[0] >> 2) % 32;
    std::vector<std::uint8_t> input;
    for (int k = 0; k < copies; ++k) {
        input.insert(input.end(), data + 1, data + size);
        if (size > 1) input[input.size() - 1 - static_cast<std::size_t>(k) % (size - 1)] ^= static_cast<std::uint8_t>(k);
    }
    const std::vector<std::uint8_t> packed = lzh::compress_static_huffman(input, windows[which]);
    FUZZ_CHECK(input.empty() == packed.empty());
#ifdef ZARVO_HAVE_LHASA
    FUZZ_CHECK(testsupport::decode_with_lhasa(methods[which], packed, input.size()) == input);
#else
    (void)methods;
#endif
    return 0;
}
