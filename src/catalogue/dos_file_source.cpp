#include "catalogue/dos_file_source.hpp"

#include <algorithm>
#include <limits>

#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace catalogue {

std::unique_ptr<DosFileSource> DosFileSource::open(const char* path)
{
    machine::Dos& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (machine::failed(dos.open(path, machine::OpenMode::read, handle)))
        return nullptr;
    std::uint32_t size = 0;
    if (machine::failed(dos.file_size(handle, size))) {
        dos.close(handle);
        return nullptr;
    }
    return std::make_unique<DosFileSource>(Opened{}, handle, size);
}

DosFileSource::~DosFileSource()
{
    machine::pc().dos().close(handle_);
}

std::size_t DosFileSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out)
{
    // DOS offsets are 32-bit and seeks take a signed amount from the start.
    if (offset >= size_ || offset > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    machine::Dos& dos = machine::pc().dos();
    if (offset != position_) {
        std::uint32_t position = 0;
        if (machine::failed(
                dos.lseek(handle_, static_cast<std::int32_t>(offset), machine::SeekOrigin::set, position))) {
            position_ = unknown_position;
            return 0;
        }
        position_ = offset;
    }
    // No more than the file holds: a read past its end would ask the host a
    // second time, to find nothing there.
    const std::span<std::uint8_t> wanted = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset)));
    std::size_t count = 0;
    if (machine::failed(dos.read(handle_, wanted, count))) {
        position_ = unknown_position;
        return 0;
    }
    position_ = offset + count;
    return count;
}

}  // namespace catalogue
