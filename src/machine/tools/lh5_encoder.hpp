#pragma once
// The -lh5- compressor: LZSS over an 8 KiB window, each block of tokens coded
// with Huffman trees sent ahead of it (and -lh6-, -lh7- over larger ones).
// Only the encoder lives here; reading and extracting is liblhasa's job.
#include <cstdint>
#include <span>
#include <vector>

namespace machine::lzh {

// Window and match limits of -lh5-.
inline constexpr std::size_t lh5_window = 8192;
inline constexpr std::size_t lh5_min_match = 3;
inline constexpr std::size_t lh5_max_match = 256;

// The compressed bit stream for `data` (no header). An empty input gives an
// empty stream.
std::vector<std::uint8_t> compress_lh5(std::span<const std::uint8_t> data);

// -lh6- and -lh7- are -lh5- with a 32 or 64 KiB window: the same stream
// with more position codes. The bits of the window: 13, 15 or 16 (other
// values throw std::invalid_argument).
inline constexpr int lh5_dictionary_bits = 13;
inline constexpr int lh6_dictionary_bits = 15;
inline constexpr int lh7_dictionary_bits = 16;
std::vector<std::uint8_t> compress_static_huffman(std::span<const std::uint8_t> data, int dictionary_bits);

// Huffman code lengths for the symbol counts `freq`, none longer than
// `max_length` bits (which must allow a code for every symbol in use);
// symbols not in use get 0, and so does everything when fewer than two
// symbols are in use.
std::vector<std::uint8_t> huffman_code_lengths(std::span<const std::uint32_t> freq, int max_length);

}  // namespace machine::lzh
