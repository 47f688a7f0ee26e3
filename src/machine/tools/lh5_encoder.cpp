#include "machine/tools/lh5_encoder.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <queue>
#include <stdexcept>

namespace machine::lzh {

namespace {

// Alphabets of a block: literals and match lengths share one (C), match
// positions have their own (P), and the C code lengths are themselves sent
// with a small code (T).
constexpr int c_symbols = 256 + int(lh5_max_match) - int(lh5_min_match) + 1;  // 510
constexpr int max_p_symbols = 17;
constexpr int t_symbols = 19;
constexpr int c_count_bits = 9;
constexpr int t_count_bits = 5;
constexpr int max_code_length = 16;
// Tokens per block: small enough for the trees to follow the data, large
// enough that the trees cost little.
constexpr std::size_t block_tokens = 16384;
constexpr int max_chain = 128;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Most significant bit first; count may be 0.
    void put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<std::uint8_t>((acc_ << 1) | ((value >> i) & 1u));
            if (++bits_ == 8) {
                out_.push_back(acc_);
                acc_ = 0;
                bits_ = 0;
            }
        }
    }

    void flush() {
        if (bits_ > 0) put(0, 8 - bits_);
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint8_t acc_ = 0;
    int bits_ = 0;
};

struct Token {
    std::uint16_t c;     // literal byte, or 256 + length - 3
    std::uint16_t dist;  // for a match: distance - 1
};

// Number of significant bits of d: the P symbol of a match position.
int position_symbol(unsigned d) {
    int bits = 0;
    while (d != 0) {
        ++bits;
        d >>= 1;
    }
    return bits;
}

// A code for one alphabet. A tree with fewer than two symbols in use is sent
// as "that one symbol", and its symbol then costs no bits at all.
struct Code {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
    int single = -1;  // the one symbol when the short form is used

    int sent_count() const {
        int n = static_cast<int>(lengths.size());
        while (n > 0 && lengths[n - 1] == 0) --n;
        return n;
    }
};

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths) {
    std::array<unsigned, max_code_length + 2> count{};
    for (auto len : lengths) ++count[len];
    count[0] = 0;
    std::array<unsigned, max_code_length + 2> next{};
    unsigned code = 0;
    for (int len = 1; len <= max_code_length; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s] != 0) codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
    return codes;
}

Code make_code(std::span<const std::uint32_t> freq) {
    Code code;
    int used = 0;
    int last = 0;
    for (int s = 0; s < static_cast<int>(freq.size()); ++s) {
        if (freq[s] != 0) {
            ++used;
            last = s;
        }
    }
    if (used < 2) {
        code.lengths.assign(freq.size(), 0);
        code.codes.assign(freq.size(), 0);
        code.single = last;
        return code;
    }
    code.lengths = huffman_code_lengths(freq, max_code_length);
    code.codes = canonical_codes(code.lengths);
    return code;
}

void put_symbol(BitWriter& out, const Code& code, int symbol) {
    out.put(code.codes[symbol], code.lengths[symbol]);
}

// The C code lengths as T symbols: 0 one zero, 1 three to eighteen zeros
// (4 more bits), 2 twenty or more zeros (9 more bits), n + 2 a length n.
template <class Sink>
void walk_c_lengths(const Code& c, Sink&& sink) {
    const int n = c.sent_count();
    int i = 0;
    while (i < n) {
        const int len = c.lengths[i++];
        if (len != 0) {
            sink(len + 2, 0u, 0);
            continue;
        }
        unsigned run = 1;
        while (i < n && c.lengths[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (unsigned k = 0; k < run; ++k) sink(0, 0u, 0);
        } else if (run <= 18) {
            sink(1, run - 3, 4);
        } else if (run == 19) {
            sink(0, 0u, 0);
            sink(1, 15u, 4);
        } else {
            sink(2, run - 20, c_count_bits);
        }
    }
}

// The T and P code lengths: three bits each, lengths of seven and more as
// 111 followed by one 1 per step past seven and a closing 0. After the third
// T length comes a 2-bit count of zero lengths that follow it.
void put_short_lengths(BitWriter& out, const Code& code, int count_bits, int special) {
    const int n = code.sent_count();
    out.put(static_cast<std::uint32_t>(n), count_bits);
    int i = 0;
    while (i < n) {
        const int len = code.lengths[i++];
        if (len <= 6)
            out.put(static_cast<std::uint32_t>(len), 3);
        else
            out.put((1u << (len - 3)) - 2u, len - 3);
        if (i == special) {
            int zeros = 0;
            while (zeros < 3 && i + zeros < n && code.lengths[i + zeros] == 0) ++zeros;
            out.put(static_cast<std::uint32_t>(zeros), 2);
            i += zeros;
        }
    }
}

void put_single(BitWriter& out, int symbol, int count_bits) {
    out.put(0, count_bits);
    out.put(static_cast<std::uint32_t>(symbol), count_bits);
}

// One position code per bit of the largest distance; -lh5- counts its 14
// in four bits, the larger windows their 16 or 17 in five.
struct Positions {
    int symbols;
    int count_bits;
};

void put_block(BitWriter& out, const std::vector<Token>& tokens, Positions positions) {
    const int p_count_bits = positions.count_bits;
    std::array<std::uint32_t, c_symbols> c_freq{};
    std::array<std::uint32_t, max_p_symbols> p_freq{};
    for (const Token& t : tokens) {
        ++c_freq[t.c];
        if (t.c >= 256) ++p_freq[position_symbol(t.dist)];
    }
    const Code c = make_code(c_freq);
    const Code p = make_code(std::span(p_freq).first(static_cast<std::size_t>(positions.symbols)));

    out.put(static_cast<std::uint32_t>(tokens.size()), 16);
    if (c.single >= 0) {
        put_single(out, 0, t_count_bits);  // read but unused
        put_single(out, c.single, c_count_bits);
    } else {
        std::array<std::uint32_t, t_symbols> t_freq{};
        walk_c_lengths(c, [&](int sym, unsigned, int) { ++t_freq[sym]; });
        const Code t = make_code(t_freq);
        if (t.single >= 0)
            put_single(out, t.single, t_count_bits);
        else
            put_short_lengths(out, t, t_count_bits, 3);
        out.put(static_cast<std::uint32_t>(c.sent_count()), c_count_bits);
        walk_c_lengths(c, [&](int sym, unsigned extra, int extra_bits) {
            put_symbol(out, t, sym);
            out.put(extra, extra_bits);
        });
    }
    if (p.single >= 0)
        put_single(out, p.single, p_count_bits);
    else
        put_short_lengths(out, p, p_count_bits, -1);

    for (const Token& t : tokens) {
        put_symbol(out, c, t.c);
        if (t.c < 256) continue;
        const int ps = position_symbol(t.dist);
        put_symbol(out, p, ps);
        if (ps > 1) out.put(t.dist & ((1u << (ps - 1)) - 1u), ps - 1);
    }
}

// Hash chains over three-byte prefixes. Each position is inserted once, in
// order, after it has been searched; the ring holds two windows so that a
// link inside the window is never overwritten before it ages out.
class Matcher {
public:
    Matcher(std::span<const std::uint8_t> data, std::size_t window)
        : data_(data), window_(window), ring_size_(2 * window), head_(hash_size, -1), prev_(ring_size_, -1) {}

    struct Match {
        std::size_t length = 0;
        std::size_t distance = 0;
    };

    void insert(std::size_t pos) {
        if (pos + lh5_min_match > data_.size()) return;
        const unsigned h = hash(pos);
        prev_[pos & (ring_size_ - 1)] = head_[h];
        head_[h] = static_cast<std::int64_t>(pos);
    }

    Match find(std::size_t pos) const {
        Match best;
        if (pos + lh5_min_match > data_.size()) return best;
        const std::size_t limit = std::min(lh5_max_match, data_.size() - pos);
        std::int64_t cand = head_[hash(pos)];
        for (int chain = max_chain; cand >= 0 && chain > 0; --chain) {
            const std::size_t from = static_cast<std::size_t>(cand);
            if (pos - from > window_) break;
            if (data_[from + best.length] == data_[pos + best.length] || best.length == 0) {
                std::size_t len = 0;
                while (len < limit && data_[from + len] == data_[pos + len]) ++len;
                if (len > best.length) {
                    best = {len, pos - from};
                    if (len == limit) break;
                }
            }
            cand = prev_[from & (ring_size_ - 1)];
        }
        if (best.length < lh5_min_match) best = {};
        return best;
    }

private:
    static constexpr std::size_t hash_size = 1u << 15;

    unsigned hash(std::size_t pos) const {
        return ((unsigned(data_[pos]) << 10) ^ (unsigned(data_[pos + 1]) << 5) ^
                unsigned(data_[pos + 2])) & (hash_size - 1);
    }

    std::span<const std::uint8_t> data_;
    std::size_t window_;
    std::size_t ring_size_;  // a power of two
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> prev_;
};

}  // namespace

std::vector<std::uint8_t> huffman_code_lengths(std::span<const std::uint32_t> freq, int max_length) {
    struct Node {
        std::uint64_t weight;
        int left, right;  // -1 for a leaf
        int symbol;
    };
    std::vector<Node> nodes;
    using Item = std::pair<std::uint64_t, int>;  // weight, node index: ties go by age
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (int s = 0; s < static_cast<int>(freq.size()); ++s) {
        if (freq[s] == 0) continue;
        nodes.push_back({freq[s], -1, -1, s});
        queue.push({freq[s], static_cast<int>(nodes.size()) - 1});
    }
    std::vector<std::uint8_t> lengths(freq.size(), 0);
    if (queue.size() < 2) return lengths;
    while (queue.size() > 1) {
        const auto a = queue.top();
        queue.pop();
        const auto b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second, -1});
        queue.push({a.first + b.first, static_cast<int>(nodes.size()) - 1});
    }

    std::vector<int> depth(nodes.size(), 0);
    std::array<int, 64> count_at{};
    int deepest = 0;
    for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
        const Node& node = nodes[i];
        if (node.left >= 0) {
            depth[node.left] = depth[i] + 1;
            depth[node.right] = depth[i] + 1;
        } else {
            const int d = std::min(depth[i], 63);
            lengths[node.symbol] = static_cast<std::uint8_t>(std::min(d, 255));
            ++count_at[d];
            deepest = std::max(deepest, d);
        }
    }
    if (deepest <= max_length) return lengths;

    // Too deep: fold the long codes into max_length, then lengthen
    // shorter ones until the code is complete again, and hand the lengths
    // out anew, shortest to the most frequent.
    std::vector<int> count(max_length + 1, 0);
    for (int d = 1; d < 64; ++d) count[std::min(d, max_length)] += count_at[d];
    std::uint64_t kraft = 0;
    for (int d = 1; d <= max_length; ++d)
        kraft += std::uint64_t(count[d]) << (max_length - d);
    while (kraft > (std::uint64_t(1) << max_length)) {
        --count[max_length];
        for (int d = max_length - 1; d > 0; --d) {
            if (count[d] != 0) {
                --count[d];
                count[d + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    std::vector<int> order;
    for (int s = 0; s < static_cast<int>(freq.size()); ++s)
        if (freq[s] != 0) order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return freq[a] > freq[b]; });
    std::size_t next = 0;
    for (int d = 1; d <= max_length; ++d)
        for (int k = 0; k < count[d]; ++k) lengths[order[next++]] = static_cast<std::uint8_t>(d);
    return lengths;
}

std::vector<std::uint8_t> compress_lh5(std::span<const std::uint8_t> data) {
    return compress_static_huffman(data, lh5_dictionary_bits);
}

std::vector<std::uint8_t> compress_static_huffman(std::span<const std::uint8_t> data, int dictionary_bits) {
    if (dictionary_bits != lh5_dictionary_bits && dictionary_bits != lh6_dictionary_bits &&
        dictionary_bits != lh7_dictionary_bits)
        throw std::invalid_argument("no such dictionary size");
    const Positions positions{dictionary_bits + 1, dictionary_bits == lh5_dictionary_bits ? 4 : 5};
    std::vector<std::uint8_t> out;
    BitWriter bits(out);
    Matcher matcher(data, std::size_t{1} << dictionary_bits);
    std::vector<Token> tokens;
    tokens.reserve(block_tokens);
    auto push = [&](Token t) {
        tokens.push_back(t);
        if (tokens.size() == block_tokens) {
            put_block(bits, tokens, positions);
            tokens.clear();
        }
    };

    std::size_t pos = 0;
    Matcher::Match cur = matcher.find(pos);
    while (pos < data.size()) {
        if (cur.length == 0) {
            push({data[pos], 0});
            matcher.insert(pos);
            ++pos;
            cur = matcher.find(pos);
            continue;
        }
        // One step of lazy matching: a longer match at the next byte wins
        // over this one.
        matcher.insert(pos);
        const Matcher::Match next = matcher.find(pos + 1);
        if (next.length > cur.length) {
            push({data[pos], 0});
            ++pos;
            cur = next;
            continue;
        }
        push({static_cast<std::uint16_t>(256 + cur.length - lh5_min_match),
              static_cast<std::uint16_t>(cur.distance - 1)});
        for (std::size_t k = 1; k < cur.length; ++k) matcher.insert(pos + k);
        pos += cur.length;
        cur = matcher.find(pos);
    }
    if (!tokens.empty()) put_block(bits, tokens, positions);
    bits.flush();
    return out;
}

}  // namespace machine::lzh
