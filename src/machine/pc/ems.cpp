/*
 * Serves INT 67h by copying pages between per-handle storage and the page frame. int67 picks the
 * call from AH and hands the registers to allocate, map, deallocate or set_name, whose status goes
 * back in AH. A program writes to the frame without any call here, so storage can lag behind it
 * until write_back merges the changed bytes. map and page_bytes therefore run the write-backs
 * before they read storage.
 */
#include "machine/pc/ems.hpp"

#include <algorithm>
#include <cstring>

#include "machine/pc/machine.hpp"

namespace machine {

namespace {
// No real page has this number: a handle holds at most 65535 pages, so its last is FFFEh.
constexpr std::uint16_t unmap_page = 0xFFFF;
// The manager's version, 4.0, in BCD.
constexpr std::uint8_t version_bcd = 0x40;
constexpr char device_name[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
}  // namespace

ExpandedMemory::ExpandedMemory(Machine& m, unsigned total_pages) : machine_(m), total_pages_(total_pages), handles_(1) {
    // The entry point shares this header's segment, so a program can take the segment of vector
    // 67h and look for the name at 9F00:000A.
    auto header = m.memory().map({addr::ems_segment, 0}, 0x20);
    std::copy(std::begin(device_name), std::end(device_name), header.begin() + 0x0A);
    m.vectors().add_code_at(addr::ems_entry, [this](Regs& r) { int67(r); });
    m.vectors().set(0x67, addr::ems_entry);
    frame_ = m.memory().map({addr::ems_frame_segment, 0}, page_size * physical_pages);
}

unsigned ExpandedMemory::free_pages() const {
    std::size_t used = 0;
    // Pages count from allocation on, even while their storage is empty. allocate refuses more
    // than is free, so the subtraction cannot go below zero.
    for (const Handle& h : handles_)
        if (h.open) used += h.pages.size();
    return total_pages_ - static_cast<unsigned>(used);
}

std::size_t ExpandedMemory::open_handles() const {
    return static_cast<std::size_t>(std::count_if(handles_.begin(), handles_.end(), [](const Handle& h) { return h.open; }));
}

bool ExpandedMemory::handle_open(std::uint16_t handle) const { return handle < handles_.size() && handles_[handle].open; }

std::size_t ExpandedMemory::handle_pages(std::uint16_t handle) const {
    return handle_open(handle) ? handles_[handle].pages.size() : 0;
}

std::string ExpandedMemory::handle_name(std::uint16_t handle) const {
    if (!handle_open(handle)) return {};
    const auto& name = handles_[handle].name;
    return std::string(name.begin(), name.end());
}

std::optional<ExpandedMemory::Mapping> ExpandedMemory::mapped(int physical) const {
    if (physical < 0 || physical >= physical_pages) return std::nullopt;
    return frames_[physical].mapping;
}

std::span<std::uint8_t> ExpandedMemory::frame_page(int physical) {
    return frame_.subspan(page_size * static_cast<std::size_t>(physical), page_size);
}

std::vector<std::uint8_t>& ExpandedMemory::storage(Handle& h, std::uint16_t logical) {
    auto& bytes = h.pages[logical];
    // An allocated page that nobody has touched reads as zeros. The caller must already have
    // checked logical against h.pages.size().
    if (bytes.empty()) bytes.assign(page_size, 0);
    return bytes;
}

void ExpandedMemory::write_back(int physical) {
    Frame& f = frames_[physical];
    if (!f.mapping) return;
    Handle& h = handles_[f.mapping->handle];
    auto& page = storage(h, f.mapping->logical);
    const auto shown = frame_page(physical);
    // Eight bytes at a time: the bytes that differ from the snapshot are
    // taken from the frame, the others kept.
    std::uint8_t* const out = page.data();
    const std::uint8_t* const now = shown.data();
    const std::uint8_t* const was = f.snapshot.data();
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    for (std::size_t at = 0; at < page_size; at += 8) {
        std::uint64_t n, w, o;
        std::memcpy(&n, now + at, 8);
        std::memcpy(&w, was + at, 8);
        const std::uint64_t diff = n ^ w;
        if (diff == 0) continue;
        // Sets the top bit of each byte of diff that is not zero. Seven bits plus 7Fh come to FEh
        // at most, so nothing carries into the next byte: 01h gives 80h, while 00h gives 7Fh,
        // which the mask clears. The "| diff" catches a byte of 80h, whose low bits are zero.
        const std::uint64_t high = (((diff & low7) + low7) | diff) & ~low7;
        // Spreads each flag over its byte: 80h becomes 01h, then FFh.
        const std::uint64_t mask = (high >> 7) * 0xFF;
        std::memcpy(&o, out + at, 8);
        o = (o & ~mask) | (n & mask);
        std::memcpy(out + at, &o, 8);
    }
    // Without this, an old write would look new at the next write-back and could cover a later one
    // made through another physical page.
    std::copy(shown.begin(), shown.end(), f.snapshot.begin());
}

void ExpandedMemory::write_back_all_showing(std::uint16_t handle, std::uint16_t logical) {
    for (int p = 0; p < physical_pages; ++p) {
        const auto& m = frames_[p].mapping;
        if (m && m->handle == handle && m->logical == logical) write_back(p);
    }
}

std::vector<std::uint8_t> ExpandedMemory::page_bytes(std::uint16_t handle, std::uint16_t logical) {
    if (!handle_open(handle) || logical >= handles_[handle].pages.size()) return {};
    write_back_all_showing(handle, logical);
    return storage(handles_[handle], logical);
}

std::uint8_t ExpandedMemory::allocate(std::uint16_t count, std::uint16_t& handle) {
    if (count == 0) return ems_status::zero_pages;
    if (count > total_pages_) return ems_status::more_than_total;
    if (count > free_pages()) return ems_status::more_than_free;
    std::size_t slot = 1;
    while (slot < handles_.size() && handles_[slot].open) ++slot;
    // With handles 1 to 255 all open, slot reaches 256 and is refused.
    if (slot > max_handles) return ems_status::no_handles;
    if (slot == handles_.size()) handles_.emplace_back();
    Handle& h = handles_[slot];
    h.open = true;
    h.name.fill(0);
    h.pages.assign(count, {});
    handle = static_cast<std::uint16_t>(slot);
    return ems_status::ok;
}

std::uint8_t ExpandedMemory::map(int physical, std::uint16_t logical, std::uint16_t handle) {
    if (!handle_open(handle)) return ems_status::bad_handle;
    if (physical >= physical_pages) return ems_status::physical_out_of_range;
    Handle& h = handles_[handle];
    if (logical != unmap_page && logical >= h.pages.size()) return ems_status::logical_out_of_range;

    // Must come before the copy below, which overwrites what the program wrote here.
    write_back(physical);
    Frame& f = frames_[physical];
    const auto shown = frame_page(physical);
    if (logical == unmap_page) {
        f.mapping.reset();
        f.snapshot.clear();
        return ems_status::ok;
    }
    // Another physical page may show this logical page with newer bytes than storage holds, so
    // they are gathered before the copy.
    write_back_all_showing(handle, logical);
    const auto& page = storage(h, logical);
    std::copy(page.begin(), page.end(), shown.begin());
    f.snapshot.assign(page.begin(), page.end());
    f.mapping = Mapping{handle, logical};
    return ems_status::ok;
}

std::uint8_t ExpandedMemory::deallocate(std::uint16_t handle) {
    if (!handle_open(handle)) return ems_status::bad_handle;
    // Mappings are dropped without a write-back, as the contents go with the handle. One left
    // behind would make a later write_back index the emptied pages.
    for (Frame& f : frames_) {
        if (f.mapping && f.mapping->handle == handle) {
            f.mapping.reset();
            f.snapshot.clear();
        }
    }
    handles_[handle] = Handle{};
    return ems_status::ok;
}

std::uint8_t ExpandedMemory::set_name(std::uint16_t handle, FarPtr name_at) {
    if (!handle_open(handle)) return ems_status::bad_handle;
    std::array<char, 8> name{};
    for (int i = 0; i < 8; ++i) name[i] = static_cast<char>(machine_.memory().peek(name_at + static_cast<std::uint16_t>(i)));
    // Every new handle starts with the all-zero name, so that one may be shared and skips the
    // duplicate test.
    const bool blank = std::all_of(name.begin(), name.end(), [](char c) { return c == 0; });
    if (!blank) {
        for (std::size_t other = 1; other < handles_.size(); ++other)
            if (other != handle && handles_[other].open && handles_[other].name == name) return ems_status::name_in_use;
    }
    handles_[handle].name = name;
    return ems_status::ok;
}

void ExpandedMemory::int67(Regs& r) {
    std::uint8_t status = ems_status::ok;
    switch (r.ah()) {
    case 0x40:
        break;
    case 0x41:
        r.bx = addr::ems_frame_segment;
        break;
    case 0x42:
        r.bx = static_cast<std::uint16_t>(free_pages());
        r.dx = static_cast<std::uint16_t>(total_pages_);
        break;
    case 0x43: {
        std::uint16_t handle = 0;
        status = allocate(r.bx, handle);
        if (status == ems_status::ok) r.dx = handle;
        break;
    }
    case 0x44:
        status = map(r.al(), r.bx, r.dx);
        break;
    case 0x45:
        status = deallocate(r.dx);
        break;
    case 0x46:
        r.set_al(version_bcd);
        break;
    case 0x53:
        if (r.al() == 0x01)
            status = set_name(r.dx, {r.ds, r.si});
        else
            status = ems_status::bad_subfunction;
        break;
    default:
        status = ems_status::unknown_function;
        break;
    }
    // Goes in last and replaces only AH, so the version in AL from function 46h stays beside the
    // status.
    r.set_ah(status);
}

}  // namespace machine
