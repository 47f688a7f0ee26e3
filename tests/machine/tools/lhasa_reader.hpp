#pragma once
// Reads an LZH archive held in memory with liblhasa, so that tests check
// what the machine writes against an independent reader.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#ifdef ZARVO_HAVE_LHASA
extern "C" {
#include <lhasa.h>
}
#endif

namespace testsupport {

struct LhasaMember {
    std::string path;      // directory part, "/"-separated, as liblhasa gives it
    std::string filename;  // empty for a directory entry
    std::string method;
    int level = -1;
    int os_type = 0;
    unsigned timestamp = 0;
    std::uint16_t crc = 0;
    std::size_t length = 0;
    std::size_t compressed_length = 0;
    std::vector<std::uint8_t> raw_header;
    bool has_common_crc = false;
    std::uint16_t common_crc = 0;
    std::vector<std::uint8_t> data;  // as liblhasa decodes it
};

// The CRC-16 of the archive format, bit by bit: reflected polynomial A001h,
// initial value 0. Kept apart from the machine's table-driven one.
inline std::uint16_t reference_crc16(std::span<const std::uint8_t> bytes) {
    unsigned crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return static_cast<std::uint16_t>(crc);
}

#ifdef ZARVO_HAVE_LHASA

namespace detail {

struct MemoryStream {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

inline int memory_read(void* handle, void* buf, size_t len) {
    auto* s = static_cast<MemoryStream*>(handle);
    const std::size_t n = std::min(len, s->bytes.size() - s->pos);
    if (n > 0) std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

inline void memory_close(void*) {}

inline const LHAInputStreamType memory_stream_type = {memory_read, nullptr, memory_close};

struct StreamFree {
    void operator()(LHAInputStream* s) const { lha_input_stream_free(s); }
};
struct ReaderFree {
    void operator()(LHAReader* r) const { lha_reader_free(r); }
};

}  // namespace detail

namespace detail {

inline size_t decoder_input(void* buf, size_t len, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const std::size_t n = std::min(len, s->bytes.size() - s->pos);
    if (n > 0) std::memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return n;
}

struct DecoderFree {
    void operator()(LHADecoder* d) const { lha_decoder_free(d); }
};

}  // namespace detail

// A bare compressed stream decoded by liblhasa's decoder for `method`,
// stopping at `length` bytes or when the decoder gives no more.
inline std::vector<std::uint8_t> decode_with_lhasa(const char* method,
                                                   std::span<const std::uint8_t> packed,
                                                   std::size_t length) {
    detail::MemoryStream source{packed, 0};
    std::string name = method;
    LHADecoderType* type = lha_decoder_for_name(name.data());
    if (type == nullptr) return {};
    std::unique_ptr<LHADecoder, detail::DecoderFree> decoder(
        lha_decoder_new(type, detail::decoder_input, &source, length));
    std::vector<std::uint8_t> out;
    std::uint8_t buf[4096];
    while (out.size() < length) {
        const size_t n = lha_decoder_read(decoder.get(), buf, sizeof buf);
        if (n == 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

// Every member liblhasa finds, with its data decoded. Stops at the first
// header liblhasa cannot read.
inline std::vector<LhasaMember> read_with_lhasa(std::span<const std::uint8_t> archive) {
    detail::MemoryStream source{archive, 0};
    std::unique_ptr<LHAInputStream, detail::StreamFree> stream(
        lha_input_stream_new(&detail::memory_stream_type, &source));
    std::unique_ptr<LHAReader, detail::ReaderFree> reader(lha_reader_new(stream.get()));
    lha_reader_set_dir_policy(reader.get(), LHA_READER_DIR_PLAIN);
    std::vector<LhasaMember> members;
    while (LHAFileHeader* h = lha_reader_next_file(reader.get())) {
        LhasaMember m;
        if (h->path) m.path = h->path;
        if (h->filename) m.filename = h->filename;
        m.method = h->compress_method;
        m.level = h->header_level;
        m.os_type = h->os_type;
        m.timestamp = h->timestamp;
        m.crc = h->crc;
        m.length = h->length;
        m.compressed_length = h->compressed_length;
        m.raw_header.assign(h->raw_data, h->raw_data + h->raw_data_len);
        m.has_common_crc = LHA_FILE_HAVE_EXTRA(h, LHA_FILE_COMMON_CRC);
        m.common_crc = h->common_crc;
        std::uint8_t buf[4096];
        for (;;) {
            const size_t n = lha_reader_read(reader.get(), buf, sizeof buf);
            if (n == 0) break;
            m.data.insert(m.data.end(), buf, buf + n);
        }
        members.push_back(std::move(m));
    }
    return members;
}

#endif

}  // namespace testsupport
