#include "machine/tools/lh5_encoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>

#include "machine/tools/lz_match_finder.hpp"

namespace machine::lzh {

namespace {

// log2 of a positive, normal number, for the cost models: the program's only
// use of the maths library, so that a start need not load it.
double log2_of(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++exponent;
    }
    // ln m = 2 atanh(s), |s| < 0.172: thirteen terms are exact to the last bit.
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double sum = 0.0, term = s;
    for (int k = 1; k <= 25; k += 2) {
        sum += term / k;
        term *= s2;
    }
    return exponent + 2.0 * sum * 1.4426950408889634;
}

// Alphabets of a block: literals and match lengths share one (C), match
// positions have their own (P), and the C code lengths are themselves sent
// with a small code (T).
constexpr int c_symbols = 256 + int(lh5_max_match) - int(lh5_min_match) + 1;  // 510
constexpr int max_p_symbols = 17;
constexpr int t_symbols = 19;
constexpr int c_count_bits = 9;
constexpr int t_count_bits = 5;
constexpr int max_code_length = 16;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    // Most significant bit first; count may be 0 and at most 32.
    void put(std::uint32_t value, int count) {
        acc_ = (acc_ << count) | (value & ((std::uint64_t{1} << count) - 1u));
        bits_ += count;
        if (bits_ >= 32) {
            bits_ -= 32;
            const auto word = static_cast<std::uint32_t>(acc_ >> bits_);
            out_.insert(out_.end(), {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                                     static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
        }
    }

    void flush() {
        put(0, (8 - bits_ % 8) % 8);
        for (; bits_ > 0; bits_ -= 8) out_.push_back(static_cast<std::uint8_t>(acc_ >> (bits_ - 8)));
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;  // the bits_ lowest bits are still to be written
    int bits_ = 0;
};

struct Token {
    std::uint16_t c;     // literal byte, or 256 + length - 3
    std::uint16_t dist;  // for a match: distance - 1
};

// Number of significant bits of d: the P symbol of a match position.
int position_symbol(unsigned d) { return std::bit_width(d); }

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

template <class Out>
void put_symbol(Out& out, const Code& code, int symbol) {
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
template <class Out>
void put_short_lengths(Out& out, const Code& code, int count_bits, int special) {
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

template <class Out>
void put_single(Out& out, int symbol, int count_bits) {
    out.put(0, count_bits);
    out.put(static_cast<std::uint32_t>(symbol), count_bits);
}

// One position code per bit of the largest distance; -lh5- counts its 14
// in four bits, the larger windows their 16 or 17 in five.
struct Positions {
    int symbols;
    int count_bits;
};

// How often each symbol occurs in a run of tokens.
struct Counts {
    std::array<std::uint32_t, c_symbols> c{};
    std::array<std::uint32_t, max_p_symbols> p{};
    std::size_t tokens = 0;

    void add(std::span<const Token> run) {
        for (const Token& t : run) {
            ++c[t.c];
            if (t.c >= 256) ++p[position_symbol(t.dist)];
        }
        tokens += run.size();
    }

    void add(const Counts& other) {
        for (std::size_t s = 0; s < c.size(); ++s) c[s] += other.c[s];
        for (std::size_t s = 0; s < p.size(); ++s) p[s] += other.p[s];
        tokens += other.tokens;
    }

    // `other` must have been added before.
    void subtract(const Counts& other) {
        for (std::size_t s = 0; s < c.size(); ++s) c[s] -= other.c[s];
        for (std::size_t s = 0; s < p.size(); ++s) p[s] -= other.p[s];
        tokens -= other.tokens;
    }
};

// Counts bits instead of writing them.
class BitCounter {
public:
    void put(std::uint32_t, int count) { bits_ += static_cast<std::size_t>(count); }
    std::size_t bits() const { return bits_; }

private:
    std::size_t bits_ = 0;
};

struct BlockCodes {
    Code c, p;

    BlockCodes(const Counts& counts, Positions positions)
        : c(make_code(counts.c)), p(make_code(std::span(counts.p).first(static_cast<std::size_t>(positions.symbols)))) {}
};

// The head of a block: its token count and the trees.
template <class Out>
void put_trees(Out& out, std::size_t tokens, const BlockCodes& codes, Positions positions) {
    const Code& c = codes.c;
    const Code& p = codes.p;
    const int p_count_bits = positions.count_bits;
    out.put(static_cast<std::uint32_t>(tokens), 16);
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
}

// What a block of these counts costs, trees and all.
std::size_t block_bits(const Counts& counts, Positions positions) {
    const BlockCodes codes(counts, positions);
    BitCounter head;
    put_trees(head, counts.tokens, codes, positions);
    std::size_t bits = head.bits();
    for (std::size_t s = 0; s < counts.c.size(); ++s) bits += std::size_t{counts.c[s]} * codes.c.lengths[s];
    for (int s = 0; s < positions.symbols; ++s)
        bits += std::size_t{counts.p[s]} * static_cast<std::size_t>(codes.p.lengths[s] + std::max(s - 1, 0));
    return bits;
}

void put_block(BitWriter& out, std::span<const Token> tokens, const Counts& counts, Positions positions) {
    const BlockCodes codes(counts, positions);
    put_trees(out, tokens.size(), codes, positions);
    for (const Token& t : tokens) {
        put_symbol(out, codes.c, t.c);
        if (t.c < 256) continue;
        const int ps = position_symbol(t.dist);
        put_symbol(out, codes.p, ps);
        if (ps > 1) out.put(t.dist & ((1u << (ps - 1)) - 1u), ps - 1);
    }
}

// What a symbol is expected to cost, in sixteenths of a bit, while a chunk
// is parsed.
constexpr std::uint32_t cost_scale = 16;

struct CostModel {
    std::array<std::uint32_t, c_symbols> c{};
    std::array<std::uint32_t, max_p_symbols> p{};  // with the position's extra bits

    // A guess for the first chunk, when nothing is known yet: literals by
    // how often each byte occurs in it, matches dearer the longer and the
    // further.
    static CostModel guess(std::span<const std::uint8_t> block) {
        CostModel m;
        std::array<std::uint32_t, 256> count{};
        for (auto b : block) ++count[b];
        const double total = static_cast<double>(block.size()) + 1.0;
        for (int s = 0; s < 256; ++s) {
            const double share = (count[s] + 0.5) / total;
            m.c[s] = static_cast<std::uint32_t>((1.0 - log2_of(share)) * cost_scale);
        }
        for (int s = 256; s < c_symbols; ++s)
            m.c[s] = static_cast<std::uint32_t>((5.0 + 1.5 * log2_of(double(s - 255))) * cost_scale);
        for (int s = 0; s < max_p_symbols; ++s) m.p[s] = static_cast<std::uint32_t>((3 + std::max(s - 1, 0)) * cost_scale);
        return m;
    }

    // The costs of a code for these counts: each symbol's share of them in
    // bits, as a Huffman code comes close to, never under one bit nor over
    // the longest code. A symbol not yet used is priced as if seen a quarter
    // of a time, so that a later parse may still take it up where it saves
    // more. Shares rather than the code's whole lengths keep the parses from
    // settling on a poor start.
    static CostModel from_counts(const Counts& counts, int p_symbols) {
        const std::span<const std::uint32_t> c_freq = counts.c;
        const auto p_freq = std::span(counts.p).first(static_cast<std::size_t>(p_symbols));
        CostModel m;
        const auto fill = [](std::span<const std::uint32_t> freq, std::span<std::uint32_t> cost) {
            double total = 0;
            int used = 0;
            for (const auto f : freq) {
                total += f;
                used += f != 0;
            }
            constexpr double longest = max_code_length;
            for (std::size_t s = 0; s < freq.size(); ++s) {
                double bits;
                if (used < 2)
                    bits = freq[s] != 0 ? 1.0 : 8.0;  // no code yet to go by
                else if (freq[s] != 0)
                    bits = std::clamp(log2_of(total / freq[s]), 1.0, longest);
                else
                    bits = std::min(log2_of(total) + 2.0, longest);
                cost[s] = static_cast<std::uint32_t>(bits * cost_scale);
            }
        };
        fill(c_freq, m.c);
        fill(p_freq, std::span(m.p).first(p_freq.size()));
        for (std::size_t s = 0; s < p_freq.size(); ++s)
            m.p[s] += static_cast<std::uint32_t>(std::max<int>(static_cast<int>(s) - 1, 0)) * cost_scale;
        return m;
    }
};

// Searches settle on a match this long, and stop looking after this many
// steps down the tree (few searches take more).
constexpr std::size_t nice_match = lh5_max_match;
constexpr int search_depth = 16;
// Of a match, every length up to this many past the shorter match before
// it is weighed, and beyond them only its whole length.
constexpr std::size_t dense_lengths = 32;
// The data is parsed in chunks of this many bytes, each with the costs of
// the block it joins.
constexpr std::size_t chunk_bytes = 16384;
constexpr std::size_t max_block_tokens = 65535;
// Parses of the first chunk, the first from a guess and each later one with
// the costs of the one before; later chunks start from the block's costs
// and are parsed once.
constexpr int first_chunk_passes = 3;
constexpr int later_chunk_passes = 1;

// Parses the data chunk by chunk for the fewest bits: the matches of every
// position of a chunk are gathered once, then the cheapest path through
// them is found against a cost model, as often as the caller refines it.
class OptimalParser {
public:
    OptimalParser(std::span<const std::uint8_t> data, std::size_t window)
        : data_(data), finder_(data, window, lh5_max_match) {}

    // Gathers the matches of the chunk from `start` to `end`; the chunks
    // come in order.
    void gather(std::size_t start, std::size_t end) {
        gather_matches(start, end);
        start_ = start;
        end_ = end;
    }

    // The cheapest tokens for the gathered chunk under `model`. No match
    // reaches past the chunk's end.
    const std::vector<Token>& parse(const CostModel& model) {
        shortest_path(model, start_, end_);
        return tokens_;
    }

private:
    void gather_matches(std::size_t start, std::size_t end) {
        const std::size_t n = end - start;
        first_.resize(n + 1);
        matches_.resize(std::max(matches_.size(), n + lh5_max_match));
        std::size_t used = 0;
        std::size_t skip_to = start;
        for (std::size_t pos = start; pos < end; ++pos) {
            first_[pos - start] = static_cast<std::uint32_t>(used);
            if (pos < skip_to) {
                finder_.skip(pos, nice_match, search_depth);
                continue;
            }
            if (matches_.size() < used + lh5_max_match) matches_.resize(2 * matches_.size());
            MatchCandidate* const list = matches_.data() + used;
            const std::size_t found = finder_.find(pos, nice_match, search_depth, list);
            used += found;
            // A match this long is taken as it is; its inside is not searched.
            if (found > 0 && matches_[used - 1].length >= nice_match)
                skip_to = std::min(end, pos + matches_[used - 1].length);
        }
        first_[n] = static_cast<std::uint32_t>(used);
    }

    void shortest_path(const CostModel& model, std::size_t start, std::size_t end) {
        const std::size_t n = end - start;
        cost_.resize(n + 1);
        cost_[n] = 0;
        choice_.resize(n);
        const std::uint32_t* const length_cost = model.c.data() + 256 - lh5_min_match;
        for (std::size_t i = n; i-- > 0;) {
            std::uint32_t best = cost_[i + 1] + model.c[data_[start + i]];
            std::size_t best_len = 1;
            std::uint16_t best_distance = 0;
            const std::size_t room = n - i;
            std::size_t len = lh5_min_match;
            for (std::uint32_t k = first_[i]; k < first_[i + 1]; ++k) {
                const MatchCandidate m = matches_[k];
                const std::size_t longest = std::min<std::size_t>(m.length, room);
                if (longest < len) break;
                const std::uint32_t where = model.p[position_symbol(m.distance_minus_one)];
                const std::uint32_t* const to_end = cost_.data() + i;
                // Every length up to a bound, then only the whole match:
                // little is lost, and long runs stay cheap to parse.
                const std::size_t dense = std::min(longest, len + dense_lengths);
                std::uint32_t here_best = ~0u;
                std::size_t here_len = 0;
                for (; len <= dense; ++len) {
                    const std::uint32_t c = length_cost[len] + to_end[len];
                    const bool better = c < here_best;
                    here_best = better ? c : here_best;
                    here_len = better ? len : here_len;
                }
                if (len <= longest) {
                    const std::uint32_t c = length_cost[longest] + to_end[longest];
                    if (c < here_best) {
                        here_best = c;
                        here_len = longest;
                    }
                    len = longest + 1;
                }
                if (here_best + where < best) {
                    best = here_best + where;
                    best_len = here_len;
                    best_distance = m.distance_minus_one;
                }
            }
            cost_[i] = best;
            choice_[i] = {static_cast<std::uint16_t>(best_len), best_distance};
        }
        tokens_.clear();
        for (std::size_t i = 0; i < n;) {
            const MatchCandidate m = choice_[i];
            if (m.length == 1)
                tokens_.push_back({data_[start + i], 0});
            else
                tokens_.push_back({static_cast<std::uint16_t>(256 + m.length - lh5_min_match), m.distance_minus_one});
            i += m.length;
        }
    }

    std::span<const std::uint8_t> data_;
    TreeMatchFinder finder_;
    std::size_t start_ = 0, end_ = 0;
    std::vector<MatchCandidate> matches_;
    std::vector<std::uint32_t> first_;  // each position's first match in matches_
    std::vector<std::uint32_t> cost_;   // from a position to the chunk's end
    std::vector<MatchCandidate> choice_;
    std::vector<Token> tokens_;
};

// Collects the parsed chunks into blocks as long as a block can count,
// and writes each where cutting it costs least: when the next chunk will not
// fit, the cut goes at the chunk boundary that leaves the two sides
// cheapest, the second side staying to grow; at the end the last block is
// cut once more where that saves bits.
class BlockWriter {
public:
    BlockWriter(BitWriter& out, Positions positions) : out_(out), positions_(positions) {}

    // What the block being built holds so far.
    const Counts& counts() const { return total_; }

    void add(std::span<const Token> tokens, const Counts& counts) {
        if (total_.tokens + counts.tokens > max_block_tokens) write_front(best_cut(counts));
        pieces_.push_back({tokens_.size(), counts});
        tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
        total_.add(counts);
    }

    void finish() {
        if (pieces_.empty()) return;
        const std::size_t cut = best_cut(Counts{});
        if (cut < pieces_.size() &&
            cut_cost_ < block_bits(total_, positions_))
            write_front(cut);
        write_front(pieces_.size());
    }

private:
    struct Piece {
        std::size_t first_token;
        Counts counts;
    };

    // The boundary before which the block is best cut when `next` is to
    // join what follows it: the cut right before `next` at the latest. Its
    // cost is left in cut_cost_.
    std::size_t best_cut(const Counts& next) {
        Counts front;
        Counts back = total_;
        back.add(next);
        std::size_t best = pieces_.size();
        cut_cost_ = SIZE_MAX;
        for (std::size_t cut = 1; cut <= pieces_.size(); ++cut) {
            front.add(pieces_[cut - 1].counts);
            back.subtract(pieces_[cut - 1].counts);
            if (back.tokens > max_block_tokens || (back.tokens == 0 && cut < pieces_.size())) continue;
            const std::size_t cost =
                block_bits(front, positions_) + (back.tokens == 0 ? 0 : block_bits(back, positions_));
            if (cost < cut_cost_) {
                cut_cost_ = cost;
                best = cut;
            }
        }
        return best;
    }

    // Writes the first `count` pieces as one block and keeps the rest.
    void write_front(std::size_t count) {
        if (count == 0) return;
        const std::size_t end = count < pieces_.size() ? pieces_[count].first_token : tokens_.size();
        Counts front;
        for (std::size_t k = 0; k < count; ++k) front.add(pieces_[k].counts);
        put_block(out_, std::span(tokens_).first(end), front, positions_);
        tokens_.erase(tokens_.begin(), tokens_.begin() + static_cast<std::ptrdiff_t>(end));
        pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(count));
        for (Piece& piece : pieces_) piece.first_token -= end;
        total_.subtract(front);
    }

    BitWriter& out_;
    Positions positions_;
    std::vector<Token> tokens_;
    std::vector<Piece> pieces_;
    Counts total_;
    std::size_t cut_cost_ = 0;
};

}  // namespace

std::vector<std::uint8_t> huffman_code_lengths(std::span<const std::uint32_t> freq, int max_length) {
    struct Node {
        std::uint64_t weight;
        int left, right;  // -1 for a leaf
        int symbol;
    };
    // Leaves by weight, then the merged nodes, which come out by weight on
    // their own: the two lightest are always at the front of one of them.
    // Ties go to leaves, then to the lower symbol or the older node.
    std::vector<Node> nodes;
    nodes.reserve(2 * freq.size());
    for (int s = 0; s < static_cast<int>(freq.size()); ++s)
        if (freq[s] != 0) nodes.push_back({freq[s], -1, -1, s});
    std::vector<std::uint8_t> lengths(freq.size(), 0);
    const std::size_t leaves = nodes.size();
    if (leaves < 2) return lengths;
    std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.weight < b.weight; });
    std::size_t next_leaf = 0;
    std::size_t next_merged = leaves;
    const auto take = [&]() {
        if (next_leaf < leaves && (next_merged >= nodes.size() || nodes[next_leaf].weight <= nodes[next_merged].weight))
            return static_cast<int>(next_leaf++);
        return static_cast<int>(next_merged++);
    };
    for (std::size_t merges = 0; merges + 1 < leaves; ++merges) {
        const int a = take();
        const int b = take();
        nodes.push_back({nodes[a].weight + nodes[b].weight, a, b, -1});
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
    out.reserve(data.size() / 2 + 64);
    BitWriter bits(out);
    OptimalParser parser(data, std::size_t{1} << dictionary_bits);
    BlockWriter blocks(bits, positions);
    for (std::size_t start = 0; start < data.size(); start += chunk_bytes) {
        const std::size_t end = std::min(data.size(), start + chunk_bytes);
        parser.gather(start, end);
        const bool first = start == 0;
        CostModel model = first ? CostModel::guess(data.subspan(start, end - start))
                                : CostModel::from_counts(blocks.counts(), positions.symbols);
        const int passes = first ? first_chunk_passes : later_chunk_passes;
        const std::vector<Token>* tokens = nullptr;
        Counts chunk;
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0) {
                Counts both = blocks.counts();
                both.add(chunk);
                model = CostModel::from_counts(both, positions.symbols);
            }
            tokens = &parser.parse(model);
            chunk = Counts{};
            chunk.add(*tokens);
        }
        blocks.add(*tokens, chunk);
    }
    blocks.finish();
    bits.flush();
    return out;
}

}  // namespace machine::lzh
