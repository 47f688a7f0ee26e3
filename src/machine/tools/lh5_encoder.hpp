#pragma once
// The -lh5- compressor: LZSS over an 8 KiB window, each block of tokens coded
// with Huffman trees sent ahead of it. Only the encoder lives here; reading
// and extracting is liblhasa's job.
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

// Huffman code lengths for the symbol counts `freq`, none longer than
// `max_length` bits (which must allow a code for every symbol in use);
// symbols not in use get 0, and so does everything when fewer than two
// symbols are in use.
std::vector<std::uint8_t> huffman_code_lengths(std::span<const std::uint32_t> freq, int max_length);

}  // namespace machine::lzh
