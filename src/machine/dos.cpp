/*
 * Answers the DOS service calls with fixed results and holds the few values that vary. Calls that
 * name a file, directory or path report an error or an empty value, and nothing here reaches the
 * host's disk. What can differ between two objects lives in State, which the constructor fills:
 * the version numbers come from the stored config, and the Ctrl-Break flag reads back as last set.
 */
#include "machine/dos.hpp"

#include "machine/machine.hpp"

namespace machine {

// Filled in step by step; every service answers "invalid function" until then.
struct Dos::State {
    // Held by reference, so the machine must outlive this object.
    Machine& machine;
    // A copy, so the version numbers do not follow later changes to the caller's config.
    DosConfig config;
    std::vector<EnvironmentVariable> environment;
    // Counted from 0 for A:, so 2 is C:, the drive that current_path names.
    int drive = 2;
    bool ctrl_break = false;
};

// State is an aggregate, so the values go to its members in the order they are declared. A member
// added or moved there has to be matched here.
Dos::Dos(Machine& m, const DosConfig& config) : state_(std::make_unique<State>(State{m, config, {}, 2, false})) {}
Dos::~Dos() = default;

DosError Dos::open(std::string_view, OpenMode, FileHandle&) { return DosError::invalid_function; }
DosError Dos::create(std::string_view, std::uint8_t, FileHandle&) { return DosError::invalid_function; }
DosError Dos::create_new(std::string_view, std::uint8_t, FileHandle&) { return DosError::invalid_function; }
DosError Dos::close(FileHandle) { return DosError::invalid_handle; }
// The count is set to 0 along with the error, so a caller that adds up counts sees no bytes moved.
DosError Dos::read(FileHandle, std::span<std::uint8_t>, std::size_t& count) { count = 0; return DosError::invalid_handle; }
DosError Dos::write(FileHandle, std::span<const std::uint8_t>, std::size_t& count) { count = 0; return DosError::invalid_handle; }
DosError Dos::write(FileHandle h, std::string_view text, std::size_t& count) {
    // Text goes out as its raw bytes, without a terminator, so both forms of write give the same
    // count and error.
    return write(h, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), count);
}
DosError Dos::lseek(FileHandle, std::int32_t, SeekOrigin, std::uint32_t&) { return DosError::invalid_handle; }
DosError Dos::file_size(FileHandle, std::uint32_t&) { return DosError::invalid_handle; }
DosError Dos::file_time(FileHandle, std::uint16_t&, std::uint16_t&) { return DosError::invalid_handle; }
DosError Dos::set_file_time(FileHandle, std::uint16_t, std::uint16_t) { return DosError::invalid_handle; }
int Dos::host_descriptor(FileHandle) const { return -1; }
DosError Dos::unlink(std::string_view) { return DosError::invalid_function; }
DosError Dos::rename(std::string_view, std::string_view) { return DosError::invalid_function; }
DosError Dos::mkdir(std::string_view) { return DosError::invalid_function; }
DosError Dos::rmdir(std::string_view) { return DosError::invalid_function; }
DosError Dos::get_attributes(std::string_view, std::uint8_t&) { return DosError::invalid_function; }
DosError Dos::set_attributes(std::string_view, std::uint8_t) { return DosError::invalid_function; }
// This reads as the ordinary end of a search, so a loop over a directory ends without an entry.
DosError Dos::find_first(std::string_view, std::uint8_t, FindData&) { return DosError::no_more_files; }
DosError Dos::find_next(FindData&) { return DosError::no_more_files; }
DosError Dos::set_drive(int) { return DosError::invalid_drive; }
int Dos::current_drive() const { return state_->drive; }
DosError Dos::chdir(std::string_view) { return DosError::invalid_function; }
// Emptied first, so no path from an earlier call is left in the caller's string.
DosError Dos::current_directory(int, std::string& out) { out.clear(); return DosError::invalid_drive; }
std::string Dos::current_path() const { return "C:\\"; }
DosError Dos::full_path(std::string_view, std::string& out) { out.clear(); return DosError::invalid_function; }
bool Dos::drive_mapped(int) const { return false; }
std::string Dos::drive_host_directory(int) const { return {}; }
std::string Dos::host_to_dos_path(std::string_view) { return "C:\\"; }
std::optional<std::string> Dos::dos_to_host_path(std::string_view) { return std::nullopt; }
std::optional<std::string> Dos::search_file(std::string_view) { return std::nullopt; }
std::optional<std::string> Dos::getenv(std::string_view) const { return std::nullopt; }
void Dos::setenv(std::string_view, std::string_view) {}
const std::vector<EnvironmentVariable>& Dos::environment() const { return state_->environment; }
void Dos::print_string(std::string_view) {}
std::uint8_t Dos::major_version() const { return state_->config.major; }
std::uint8_t Dos::minor_version() const { return state_->config.minor; }
bool Dos::ctrl_break() const { return state_->ctrl_break; }
void Dos::set_ctrl_break(bool on) { state_->ctrl_break = on; }
FarPtr Dos::lead_byte_table() const { return {}; }
// The callback may be unset, and then the notice is dropped.
void Dos::directory_changed(int drive) { if (on_directory_change) on_directory_change(drive); }

}  // namespace machine
