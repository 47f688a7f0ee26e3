#include "machine/display/glyph_registry.hpp"

#include <algorithm>
#include <cstring>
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

// Storage handed out by number in blocks that never move, so that what
// points into it stays valid as it grows. A block is not cleared: only what
// is written is ever touched.
template <class T, std::size_t PerBlock>
class Pool {
public:
    T& operator[](std::size_t i) { return (*blocks_[i / PerBlock])[i % PerBlock]; }
    const T& operator[](std::size_t i) const { return (*blocks_[i / PerBlock])[i % PerBlock]; }
    std::size_t size() const { return size_; }
    // The next element, its contents indeterminate until written.
    T& grow() {
        if (size_ % PerBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<Block>());
        return (*this)[size_++];
    }

private:
    using Block = std::array<T, PerBlock>;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
};

// The bytes of texts, packed in chunks that never move, each named by a
// number that is smaller than a pointer.
class TextStore {
public:
    static constexpr std::uint16_t long_text = 0xFFFF;
    struct Ref {
        std::uint32_t at;  // chunk * chunk_size + offset, or for a long text its number
        std::uint16_t size;  // long_text for one longer than a chunk
    };

    Ref keep(std::string_view text) {
        if (text.empty()) return {0, 0};
        if (text.size() > static_cast<std::size_t>(end_ - next_)) return keep_in_new_chunk(text);
        const Ref ref{static_cast<std::uint32_t>((chunks_.size() - 1) * chunk_size + (next_ - chunks_.back()->data())),
                      static_cast<std::uint16_t>(text.size())};
        next_ = std::copy(text.begin(), text.end(), next_);
        return ref;
    }

    std::string_view text(Ref ref) const {
        if (ref.size == long_text) return *long_texts_[ref.at];
        if (ref.size == 0) return {};
        return {chunks_[ref.at / chunk_size]->data() + ref.at % chunk_size, ref.size};
    }

private:
    Ref keep_in_new_chunk(std::string_view text) {
        if (text.size() > chunk_size) {
            const Ref ref{static_cast<std::uint32_t>(long_texts_.size()), long_text};
            long_texts_.push_back(std::make_unique<std::string>(text));
            return ref;
        }
        next_ = chunks_.emplace_back(std::make_unique_for_overwrite<Chunk>())->data();
        end_ = next_ + chunk_size;
        return keep(text);
    }

    static constexpr std::size_t chunk_size = 1024;
    using Chunk = std::array<char, chunk_size>;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    // Each on its own, so that its bytes stay put as the list grows.
    std::vector<std::unique_ptr<std::string>> long_texts_;
    char* next_ = nullptr;  // the free part of the last chunk
    char* end_ = nullptr;
};

}  // namespace

// Patterns are known at once by their exact bytes, which is all the font
// driver asks while it hands glyphs out. What only reading the screen back
// needs (the forms under an underline or a top line, the text's width, the
// text of a Shift-JIS code, the matches handed out) is worked out on the
// first read-back, so that a run that never reads its screen back pays for
// none of it.
struct GlyphRegistry::Impl {
    // Small, as a start registers some hundreds: the pattern lies in the
    // pool of its size, or where its caller keeps it for good; the text in
    // the text store.
    struct Entry {
        const std::uint8_t* pattern;
        std::uint32_t text;  // in the text store
        // The entry number + 1 of the next entry of this pattern, 0 for none.
        std::uint32_t behind;
        std::uint16_t text_size;
        std::uint16_t sjis;  // the text's code while it is not yet converted
        std::uint8_t size;
        GlyphStyle style;
        bool dead;  // as if never added: its code had no text, or it came second
        // Added while the pattern's entry still had its code to convert: it
        // counts only if that code has no text.
        bool waiting;
    };
    static_assert(sizeof(Entry) <= 24);
    Pool<Entry, 64> entries;
    Pool<std::array<std::uint8_t, 16>, 128> singles;
    Pool<std::array<std::uint8_t, 32>, 64> pairs;
    TextStore texts;
    // The matches handed out, one for each entry, made when the screen is
    // first read back (entries before matches.size() have theirs).
    Pool<GlyphMatch, 128> matches;
    std::size_t settled = 0;  // entries before this one are in every table
    std::size_t dead = 0;
    // The exact patterns of both sizes, open-addressed: a slot holds the
    // entry number + 1 of the entry a pattern reads as, 0 when empty. A slot
    // stays once its pattern came; when its entry dies with no other
    // waiting, it keeps naming the dead one.
    std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(1024);
    std::size_t used_slots = 0;
    Table<2> single_above_underline, single_below_top_line;
    Table<4> pair_above_underline, pair_below_top_line;
    struct Overlay {
        std::array<std::uint8_t, 16> bytes;
        const GlyphMatch* match;
    };
    std::vector<Overlay> overlays;
    Pool<GlyphMatch, 16> overlay_matches;
    std::size_t measured_overlays = 0;

    static std::uint32_t number(std::size_t i) { return static_cast<std::uint32_t>(i + 1); }

    static std::span<const std::uint8_t> pattern_of(const Entry& e) { return {e.pattern, e.size}; }
    std::string_view text_of(const Entry& e) const { return texts.text({e.text, e.text_size}); }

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
    std::uint32_t& slot_of(const std::uint8_t* p) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash_of<Bytes>(p) & mask;; i = (i + 1) & mask) {
            std::uint32_t& s = slots[i];
            if (s == 0) return s;
            const Entry& e = entries[s - 1];
            if (e.size != Bytes) continue;
            if (same_bytes<Bytes>(e.pattern, p)) return s;
        }
    }

    // The slot of a pattern (16 or 32 bytes): the one that holds it, else
    // the empty one where it goes. Inlined: a call costs as much as a probe.
    [[gnu::always_inline]] std::uint32_t& slot(std::span<const std::uint8_t> pattern) {
        return pattern.size() == 16 ? slot_of<16>(pattern.data()) : slot_of<32>(pattern.data());
    }

    std::uint32_t slot(std::span<const std::uint8_t> pattern) const { return const_cast<Impl*>(this)->slot(pattern); }

    void grow() {
        std::vector<std::uint32_t> old(slots.size() * 2);
        old.swap(slots);
        for (std::uint32_t n : old)
            if (n) slot(pattern_of(entries[n - 1])) = n;
    }

    // The number of the entry a pattern reads as, or none.
    std::optional<std::size_t> exact(std::span<const std::uint8_t> pattern) const {
        if (pattern.size() != 16 && pattern.size() != 32) return std::nullopt;
        const std::uint32_t n = slot(pattern);
        if (n == 0 || entries[n - 1].dead) return std::nullopt;
        return n - 1;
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

    void store_text(std::size_t i, std::string_view text) {
        const TextStore::Ref kept = texts.keep(text);
        Entry& e = entries[i];
        e.text = kept.at;
        e.text_size = kept.size;
        if (i < matches.size()) matches[i].text = texts.text(kept);
    }
    static void measure(GlyphMatch& m) {
        m.columns = static_cast<std::uint8_t>(std::min(text_columns(m.text), 255));
        m.ambiguous = has_ambiguous_width(m.text);
    }

    // The text of a code is converted when it is first read; a code that
    // has none leaves its pattern unregistered, as if it had never come, and
    // the next entry of the pattern takes its place. False for such a one.
    bool resolve(std::size_t i) {
        Entry& e = entries[i];
        if (e.dead) return false;
        if (e.sjis != 0) {
            const char bytes[2] = {static_cast<char>(e.sjis >> 8), static_cast<char>(e.sjis & 0xFF)};
            e.sjis = 0;
            const auto text = cp932_to_utf8(std::string_view(bytes, 2));
            if (!text) {
                e.dead = true;
                ++dead;
                if (e.behind) {
                    entries[e.behind - 1].waiting = false;
                    slot(pattern_of(e)) = e.behind;
                }
                e.behind = 0;
                return false;
            }
            store_text(i, *text);
        }
        // What waited behind a pattern that counts was refused.
        for (std::uint32_t b = e.behind; b; b = entries[b - 1].behind) {
            entries[b - 1].dead = true;
            ++dead;
        }
        e.behind = 0;
        return true;
    }

    // The number of the entry a pattern reads as, its text known.
    std::optional<std::size_t> live(std::span<const std::uint8_t> pattern) {
        auto i = exact(pattern);
        while (i && !resolve(*i)) i = exact(pattern);
        return i;
    }

    // Every entry in the read-back tables, in the order they came, so that
    // the first of two patterns that read alike keeps its form, as before.
    void settle() {
        while (matches.size() < entries.size()) {
            const Entry& e = entries[matches.size()];
            matches.grow() = GlyphMatch{text_of(e), e.style};
        }
        for (; settled < entries.size(); ++settled) {
            if (entries[settled].waiting || !resolve(settled)) continue;
            GlyphMatch& m = matches[settled];
            measure(m);
            const Entry& e = entries[settled];
            const std::span<const std::uint8_t> p = pattern_of(e);
            if (e.size == 16) {
                single_above_underline.emplace(above_underline<2>(p), &m);
                single_below_top_line.emplace(below_top_line<2>(p), &m);
            } else {
                pair_above_underline.emplace(above_underline<4>(p), &m);
                pair_below_top_line.emplace(below_top_line<4>(p), &m);
            }
        }
    }

    // lasting: the pattern's bytes stay where they are, unchanged, as long
    // as the registry, so they are not copied.
    std::optional<std::size_t> add(std::span<const std::uint8_t> pattern, GlyphStyle style, bool lasting = false) {
        if (pattern.size() != 16 && pattern.size() != 32) return std::nullopt;
        if (uniform_blank_or_solid(pattern)) return std::nullopt;
        std::uint32_t& at = slot(pattern);
        std::uint32_t there = at && !entries[at - 1].dead ? at : 0;
        // A pattern that counts keeps its first text.
        if (there && entries[there - 1].sjis == 0) return std::nullopt;
        const std::size_t i = entries.size();
        Entry& e = entries.grow();
        e = Entry{};
        if (lasting) {
            e.pattern = pattern.data();
        } else if (pattern.size() == 16) {
            auto& kept = singles.grow();
            std::copy(pattern.begin(), pattern.end(), kept.begin());
            e.pattern = kept.data();
        } else {
            auto& kept = pairs.grow();
            std::copy(pattern.begin(), pattern.end(), kept.begin());
            e.pattern = kept.data();
        }
        e.size = static_cast<std::uint8_t>(pattern.size());
        e.style = style;
        if (there) {
            e.waiting = true;
            while (entries[there - 1].behind) there = entries[there - 1].behind;
            entries[there - 1].behind = number(i);
        } else {
            const bool fresh = !at;
            at = number(i);
            if (fresh && ++used_slots * 2 > slots.size()) grow();
        }
        return i;
    }
};

GlyphRegistry::GlyphRegistry() : impl_(std::make_unique<Impl>()) {}
GlyphRegistry::~GlyphRegistry() = default;

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text) { add(pattern, text, GlyphStyle::plain); }

void GlyphRegistry::add(std::span<const std::uint8_t> pattern, std::string_view text, GlyphStyle style) {
    if (const auto i = impl_->add(pattern, style)) impl_->store_text(*i, text);
}

void GlyphRegistry::add_lasting(std::span<const std::uint8_t> pattern, std::string_view text) {
    if (const auto i = impl_->add(pattern, GlyphStyle::plain, true)) impl_->store_text(*i, text);
}

void GlyphRegistry::add_sjis(std::span<const std::uint8_t> pattern, std::uint16_t code, GlyphStyle style) {
    if (const auto i = impl_->add(pattern, style)) impl_->entries[*i].sjis = code;
}

std::optional<std::string_view> GlyphRegistry::find(std::span<const std::uint8_t> pattern) const {
    const auto i = impl_->live(pattern);
    if (!i) return std::nullopt;
    return impl_->text_of(impl_->entries[*i]);
}

const GlyphMatch* GlyphRegistry::match(std::span<const std::uint8_t> pattern) const {
    impl_->settle();
    const auto i = impl_->exact(pattern);
    return i ? &impl_->matches[*i] : nullptr;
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
    GlyphMatch& m = d.overlay_matches.grow();
    m = GlyphMatch{d.texts.text(d.texts.keep(text))};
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
    return impl_->entries.size() - impl_->dead + impl_->overlay_matches.size();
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
