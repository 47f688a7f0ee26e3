#include "machine/display/glyph_registry.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>
#include <unordered_map>

#include "machine/display/text_width.hpp"

namespace machine {

namespace {

// A pattern as whole machine words, so that hashing and comparing cost a few
// instructions (the decoder looks up several forms of every cell).
template <std::size_t Words>
struct Key {
    std::array<std::uint64_t, Words> w{};

    static Key from(std::span<const std::uint8_t> bytes) {
        Key k;
        std::memcpy(k.w.data(), bytes.data(), Words * 8);
        return k;
    }
    friend bool operator==(const Key&, const Key&) = default;
};

template <std::size_t Words>
struct KeyHash {
    std::size_t operator()(const Key<Words>& k) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t v : k.w) {
            h ^= v;
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        return static_cast<std::size_t>(h);
    }
};

template <std::size_t Words>
using Table = std::unordered_map<Key<Words>, const GlyphMatch*, KeyHash<Words>>;

bool uniform(std::span<const std::uint8_t> pattern, std::uint8_t value) {
    return std::all_of(pattern.begin(), pattern.end(), [value](std::uint8_t b) { return b == value; });
}

}  // namespace

struct GlyphRegistry::Impl {
    // Owns every text and match; deque keeps them in place as it grows.
    std::deque<std::string> texts;
    std::deque<GlyphMatch> matches;
    Table<2> single, single_above_underline, single_below_top_line;
    struct Overlay {
        std::array<std::uint8_t, 16> bytes;
        const GlyphMatch* match;
    };
    std::vector<Overlay> overlays;
    Table<4> pair, pair_above_underline, pair_below_top_line;

    template <std::size_t Words>
    static const GlyphMatch* lookup(const Table<Words>& table, std::span<const std::uint8_t> pattern) {
        auto it = table.find(Key<Words>::from(pattern));
        return it == table.end() ? nullptr : it->second;
    }

    // The underline run replaces scan line 15, which is the last byte of a
    // cell or the last two of a pair.
    template <std::size_t Words>
    static Key<Words> above_underline(std::span<const std::uint8_t> pattern) {
        std::array<std::uint8_t, Words * 8> bytes;
        std::copy_n(pattern.begin(), bytes.size(), bytes.begin());
        std::fill(bytes.end() - static_cast<std::ptrdiff_t>(Words * 8 / 16), bytes.end(), 0);
        return Key<Words>::from(bytes);
    }

    // A thin line drawn along the top of a row is ORed into scan line 0.
    template <std::size_t Words>
    static Key<Words> below_top_line(std::span<const std::uint8_t> pattern) {
        std::array<std::uint8_t, Words * 8> bytes;
        std::copy_n(pattern.begin(), bytes.size(), bytes.begin());
        std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(Words * 8 / 16), 0);
        return Key<Words>::from(bytes);
    }

    template <std::size_t Words>
    static const GlyphMatch* lookup_key(const Table<Words>& table, const Key<Words>& key) {
        auto it = table.find(key);
        return it == table.end() ? nullptr : it->second;
    }
};

GlyphRegistry::GlyphRegistry() : impl_(std::make_unique<Impl>()) {}
GlyphRegistry::~GlyphRegistry() = default;

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text) { add(pattern, text, GlyphStyle::plain); }

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text, GlyphStyle style) {
    if (pattern.size() != 16 && pattern.size() != 32) return;
    if (uniform(pattern, 0x00) || uniform(pattern, 0xFF)) return;
    Impl& d = *impl_;
    if (pattern.size() == 16 ? d.single.count(Key<2>::from(pattern)) : d.pair.count(Key<4>::from(pattern))) return;

    const std::string& stored = d.texts.emplace_back(text);
    GlyphMatch& m = d.matches.emplace_back();
    m.text = stored;
    m.style = style;
    m.columns = static_cast<std::uint8_t>(std::min(text_columns(stored), 255));
    m.ambiguous = has_ambiguous_width(stored);
    if (pattern.size() == 16) {
        d.single.emplace(Key<2>::from(pattern), &m);
        d.single_above_underline.emplace(Impl::above_underline<2>(pattern), &m);
        d.single_below_top_line.emplace(Impl::below_top_line<2>(pattern), &m);
    } else {
        d.pair.emplace(Key<4>::from(pattern), &m);
        d.pair_above_underline.emplace(Impl::above_underline<4>(pattern), &m);
        d.pair_below_top_line.emplace(Impl::below_top_line<4>(pattern), &m);
    }
}

std::optional<std::string_view> GlyphRegistry::find(std::span<const std::uint8_t> pattern) const {
    const GlyphMatch* m = match(pattern);
    if (!m) return std::nullopt;
    return m->text;
}

const GlyphMatch* GlyphRegistry::match(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() == 16) return Impl::lookup(impl_->single, pattern);
    if (pattern.size() == 32) return Impl::lookup(impl_->pair, pattern);
    return nullptr;
}

const GlyphMatch* GlyphRegistry::match_above_underline(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() == 16) {
        auto it = impl_->single_above_underline.find(Impl::above_underline<2>(pattern));
        return it == impl_->single_above_underline.end() ? nullptr : it->second;
    }
    if (pattern.size() == 32) {
        auto it = impl_->pair_above_underline.find(Impl::above_underline<4>(pattern));
        return it == impl_->pair_above_underline.end() ? nullptr : it->second;
    }
    return nullptr;
}

const GlyphMatch* GlyphRegistry::match_below_top_line(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() == 16) return Impl::lookup_key(impl_->single_below_top_line, Impl::below_top_line<2>(pattern));
    if (pattern.size() == 32) return Impl::lookup_key(impl_->pair_below_top_line, Impl::below_top_line<4>(pattern));
    return nullptr;
}

void GlyphRegistry::add_overlay(std::span<const std::uint8_t> pattern, std::string_view text) {
    if (pattern.size() != 16 || uniform(pattern, 0x00)) return;
    Impl& d = *impl_;
    const std::string& stored = d.texts.emplace_back(text);
    GlyphMatch& m = d.matches.emplace_back();
    m.text = stored;
    m.columns = static_cast<std::uint8_t>(std::min(text_columns(stored), 255));
    m.ambiguous = has_ambiguous_width(stored);
    Impl::Overlay overlay{};
    std::copy_n(pattern.begin(), 16, overlay.bytes.begin());
    overlay.match = &m;
    d.overlays.push_back(overlay);
}

const GlyphMatch* GlyphRegistry::match_overlay(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() != 16) return nullptr;
    for (const Impl::Overlay& o : impl_->overlays) {
        bool same = true;
        for (std::size_t i = 0; i < 16 && same; ++i) same = o.bytes[i] == 0 || o.bytes[i] == pattern[i];
        if (same) return o.match;
    }
    return nullptr;
}

std::size_t GlyphRegistry::size() const { return impl_->matches.size(); }

std::array<std::uint8_t, 32> embolden_double(std::span<const std::uint8_t, 32> pattern) {
    std::array<std::uint8_t, 32> out;
    for (int row = 0; row < 16; ++row) {
        const unsigned bits = unsigned{pattern[2 * row]} << 8 | pattern[2 * row + 1];
        const unsigned bold = bits | bits >> 1;
        out[2 * row] = static_cast<std::uint8_t>(bold >> 8);
        out[2 * row + 1] = static_cast<std::uint8_t>(bold);
    }
    return out;
}

std::array<std::uint8_t, 16> embolden_single(std::span<const std::uint8_t, 16> pattern) {
    std::array<std::uint8_t, 16> out;
    for (int row = 0; row < 16; ++row) out[row] = static_cast<std::uint8_t>(pattern[row] | pattern[row] >> 1);
    return out;
}

}  // namespace machine
