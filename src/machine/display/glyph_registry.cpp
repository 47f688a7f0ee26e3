#include "machine/display/glyph_registry.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>
#include <unordered_map>

#include "machine/display/sjis.hpp"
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

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
}

template <std::size_t Words>
struct KeyHash {
    std::size_t operator()(const Key<Words>& k) const {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t v : k.w) h = mix(h, v);
        return static_cast<std::size_t>(h);
    }
};

template <std::size_t Words, class Value = const GlyphMatch*>
using Table = std::unordered_map<Key<Words>, Value, KeyHash<Words>>;

// The empty and the solid pattern, tested a word at a time.
bool uniform_blank_or_solid(std::span<const std::uint8_t> pattern) {
    std::uint64_t all_or = 0, all_and = ~std::uint64_t{0};
    for (std::size_t i = 0; i < pattern.size(); i += 8) {
        std::uint64_t v;
        std::memcpy(&v, pattern.data() + i, 8);
        all_or |= v;
        all_and &= v;
    }
    return all_or == 0 || all_and == ~std::uint64_t{0};
}

}  // namespace

// Patterns are known at once by their exact bytes, which is all the font
// driver asks while it hands glyphs out. What only reading the screen back
// needs (the forms under an underline or a top line, the text's width, the
// text of a Shift-JIS code) is worked out on the first read-back, so that a
// run that never reads its screen back pays for none of it.
struct GlyphRegistry::Impl {
    struct Entry {
        GlyphMatch match;
        std::array<std::uint8_t, 32> pattern{};
        std::uint8_t size = 0;
        bool dead = false;  // as if never added: its code had no text, or it came second
        // Added while the pattern's entry still had its code to convert: it
        // counts only if that code has no text.
        bool waiting = false;
        std::uint16_t sjis = 0;  // the text's code while it is not yet converted
        // A short text lives here; a longer one in the registry's list.
        std::array<char, 12> inline_text{};
        Entry* behind = nullptr;
    };
    // Entries come in blocks that never move, so a match handed out stays
    // valid as the registry grows.
    static constexpr std::size_t block_entries = 64;
    using Block = std::array<Entry, block_entries>;
    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t count = 0;
    std::deque<std::string> long_texts;
    std::size_t settled = 0;  // entries before this one are in every table
    std::size_t dead = 0;
    // The exact patterns of both sizes, open-addressed: a slot names the
    // entry a pattern reads as. A slot stays once its pattern came; when its
    // entry dies with no other waiting, it keeps pointing at the dead one.
    std::vector<Entry*> slots = std::vector<Entry*>(1024);
    std::size_t used_slots = 0;
    Table<2> single_above_underline, single_below_top_line;
    Table<4> pair_above_underline, pair_below_top_line;
    struct Overlay {
        std::array<std::uint8_t, 16> bytes;
        const GlyphMatch* match;
    };
    std::vector<Overlay> overlays;
    std::deque<GlyphMatch> overlay_matches;
    std::size_t measured_overlays = 0;

    Entry& entry(std::size_t i) { return (*blocks[i / block_entries])[i % block_entries]; }

    Entry& new_entry() {
        if (count % block_entries == 0) blocks.push_back(std::make_unique<Block>());
        return entry(count++);
    }

    // Hashing and comparing by whole words of a size known at compile time:
    // every glyph the program draws passes through here.
    template <std::size_t Bytes>
    static std::size_t hash_of(const std::uint8_t* p) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ Bytes;
        for (std::size_t i = 0; i < Bytes; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + i, 8);
            h = mix(h, v);
        }
        return static_cast<std::size_t>(h);
    }

    template <std::size_t Bytes>
    static bool same_bytes(const std::uint8_t* a, const std::uint8_t* b) {
        std::uint64_t diff = 0;
        for (std::size_t i = 0; i < Bytes; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            diff |= x ^ y;
        }
        return diff == 0;
    }

    template <std::size_t Bytes>
    Entry*& slot_of(const std::uint8_t* p) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash_of<Bytes>(p) & mask;; i = (i + 1) & mask) {
            Entry*& s = slots[i];
            if (!s || (s->size == Bytes && same_bytes<Bytes>(s->pattern.data(), p))) return s;
        }
    }

    // The slot of a pattern (16 or 32 bytes): the one that holds it, else
    // the empty one where it goes.
    Entry*& slot(std::span<const std::uint8_t> pattern) {
        return pattern.size() == 16 ? slot_of<16>(pattern.data()) : slot_of<32>(pattern.data());
    }

    Entry* const* slot(std::span<const std::uint8_t> pattern) const {
        return &const_cast<Impl*>(this)->slot(pattern);
    }

    void grow() {
        std::vector<Entry*> old(slots.size() * 2);
        old.swap(slots);
        for (Entry* e : old)
            if (e) slot(std::span<const std::uint8_t>(e->pattern.data(), e->size)) = e;
    }

    Entry* exact(std::span<const std::uint8_t> pattern) const {
        if (pattern.size() != 16 && pattern.size() != 32) return nullptr;
        Entry* e = *slot(pattern);
        return e && !e->dead ? e : nullptr;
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

    void store_text(GlyphMatch& m, std::string_view text) { m.text = long_texts.emplace_back(text); }
    void store_text(Entry& e, std::string_view text) {
        if (text.size() <= e.inline_text.size()) {
            std::copy(text.begin(), text.end(), e.inline_text.begin());
            e.match.text = std::string_view(e.inline_text.data(), text.size());
        } else {
            store_text(e.match, text);
        }
    }
    static void measure(GlyphMatch& m) {
        m.columns = static_cast<std::uint8_t>(std::min(text_columns(m.text), 255));
        m.ambiguous = has_ambiguous_width(m.text);
    }

    // The text of a code is converted when it is first read; a code that
    // has none leaves its pattern unregistered, as if it had never come, and
    // the next entry of the pattern takes its place. False for such a one.
    bool resolve(Entry& e) {
        if (e.dead) return false;
        if (e.sjis != 0) {
            const char bytes[2] = {static_cast<char>(e.sjis >> 8), static_cast<char>(e.sjis & 0xFF)};
            e.sjis = 0;
            const auto text = cp932_to_utf8(std::string_view(bytes, 2));
            if (!text) {
                e.dead = true;
                ++dead;
                if (e.behind) {
                    e.behind->waiting = false;
                    slot(std::span<const std::uint8_t>(e.pattern.data(), e.size)) = e.behind;
                }
                e.behind = nullptr;
                return false;
            }
            store_text(e, *text);
        }
        // What waited behind a pattern that counts was refused.
        for (Entry* b = e.behind; b; b = b->behind) {
            b->dead = true;
            ++dead;
        }
        e.behind = nullptr;
        return true;
    }

    // The entry a pattern reads as, its text known.
    Entry* live(std::span<const std::uint8_t> pattern) {
        Entry* e = exact(pattern);
        while (e && !resolve(*e)) e = exact(pattern);
        return e;
    }

    // Every entry in the read-back tables, in the order they came, so that
    // the first of two patterns that read alike keeps its form, as before.
    void settle() {
        for (; settled < count; ++settled) {
            Entry& e = entry(settled);
            if (e.waiting || !resolve(e)) continue;
            measure(e.match);
            const std::span<const std::uint8_t> p(e.pattern.data(), e.size);
            if (e.size == 16) {
                single_above_underline.emplace(above_underline<2>(p), &e.match);
                single_below_top_line.emplace(below_top_line<2>(p), &e.match);
            } else {
                pair_above_underline.emplace(above_underline<4>(p), &e.match);
                pair_below_top_line.emplace(below_top_line<4>(p), &e.match);
            }
        }
    }

    Entry* add(std::span<const std::uint8_t> pattern, GlyphStyle style) {
        if (pattern.size() != 16 && pattern.size() != 32) return nullptr;
        if (uniform_blank_or_solid(pattern)) return nullptr;
        Entry*& at = slot(pattern);
        Entry* there = at && !at->dead ? at : nullptr;
        // A pattern that counts keeps its first text.
        if (there && there->sjis == 0) return nullptr;
        Entry& e = new_entry();
        std::copy(pattern.begin(), pattern.end(), e.pattern.begin());
        e.size = static_cast<std::uint8_t>(pattern.size());
        e.match.style = style;
        if (there) {
            e.waiting = true;
            while (there->behind) there = there->behind;
            there->behind = &e;
        } else {
            const bool fresh = !at;
            at = &e;
            if (fresh && ++used_slots * 2 > slots.size()) grow();
        }
        return &e;
    }
};

GlyphRegistry::GlyphRegistry() : impl_(std::make_unique<Impl>()) {}
GlyphRegistry::~GlyphRegistry() = default;

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text) { add(pattern, text, GlyphStyle::plain); }

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text, GlyphStyle style) {
    if (Impl::Entry* e = impl_->add(pattern, style)) impl_->store_text(*e, text);
}

void GlyphRegistry::add_sjis(std::span<const std::uint8_t> pattern, std::uint16_t code, GlyphStyle style) {
    if (Impl::Entry* e = impl_->add(pattern, style)) e->sjis = code;
}

std::optional<std::string_view> GlyphRegistry::find(std::span<const std::uint8_t> pattern) const {
    const Impl::Entry* e = impl_->live(pattern);
    if (!e) return std::nullopt;
    return e->match.text;
}

const GlyphMatch* GlyphRegistry::match(std::span<const std::uint8_t> pattern) const {
    impl_->settle();
    const Impl::Entry* e = impl_->exact(pattern);
    return e ? &e->match : nullptr;
}

const GlyphMatch* GlyphRegistry::match_above_underline(std::span<const std::uint8_t> pattern) const {
    impl_->settle();
    if (pattern.size() == 16) return Impl::lookup_key(impl_->single_above_underline, Impl::above_underline<2>(pattern));
    if (pattern.size() == 32) return Impl::lookup_key(impl_->pair_above_underline, Impl::above_underline<4>(pattern));
    return nullptr;
}

const GlyphMatch* GlyphRegistry::match_below_top_line(std::span<const std::uint8_t> pattern) const {
    impl_->settle();
    if (pattern.size() == 16) return Impl::lookup_key(impl_->single_below_top_line, Impl::below_top_line<2>(pattern));
    if (pattern.size() == 32) return Impl::lookup_key(impl_->pair_below_top_line, Impl::below_top_line<4>(pattern));
    return nullptr;
}

void GlyphRegistry::add_overlay(std::span<const std::uint8_t> pattern, std::string_view text) {
    if (pattern.size() != 16 || std::all_of(pattern.begin(), pattern.end(), [](std::uint8_t b) { return b == 0; })) return;
    Impl& d = *impl_;
    GlyphMatch& m = d.overlay_matches.emplace_back();
    d.store_text(m, text);
    Impl::Overlay overlay{};
    std::copy_n(pattern.begin(), 16, overlay.bytes.begin());
    overlay.match = &m;
    d.overlays.push_back(overlay);
}

const GlyphMatch* GlyphRegistry::match_overlay(std::span<const std::uint8_t> pattern) const {
    if (pattern.size() != 16) return nullptr;
    Impl& d = *impl_;
    // Measured when the screen is first read back, as the other texts are.
    for (; d.measured_overlays < d.overlay_matches.size(); ++d.measured_overlays)
        Impl::measure(d.overlay_matches[d.measured_overlays]);
    for (const Impl::Overlay& o : d.overlays) {
        bool same = true;
        for (std::size_t i = 0; i < 16 && same; ++i) same = o.bytes[i] == 0 || o.bytes[i] == pattern[i];
        if (same) return o.match;
    }
    return nullptr;
}

std::size_t GlyphRegistry::size() const {
    impl_->settle();
    return impl_->count - impl_->dead + impl_->overlay_matches.size();
}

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
