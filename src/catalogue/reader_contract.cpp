/*
 * Runs the shared steps around one archive walk: the caller's walk function stores entries
 * straight into the program-wide catalogue, and its status becomes the returned count, 0 or -1.
 */
#include "catalogue/reader_contract.hpp"

#include "catalogue/dos_file_source.hpp"
#include "catalogue/sort.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "listview/dialogs.hpp"
#include "listview/list_screen.hpp"
#include "state/program_state.hpp"

namespace catalogue {

using state::program;

namespace {

// The console steps the program also runs on its way out.
void hand_back_console()
{
    console::display_driver_0c();
    console::input_method_on();
}

}  // namespace

std::int16_t read_catalogue(const char* path, const Walker& walk, int error_message)
{
    Catalogue& cat = program.catalogue;
    // Reset before the open, so a path that will not open returns -1 with these already cleared;
    // entries and last_list_row are not touched on that path.
    cat.archive_size = 0;
    cat.cursor_index = 0;
    cat.all_listed = true;
    listview::draw_key_bar();
    auto file = DosFileSource::open(path);
    if (!file)
        return -1;
    cat.archive_size = static_cast<std::uint32_t>(file->size());
    const WalkResult result = walk(*file, cat.entries);
    // Closed here so the file is not held open while the error box shows or the sort runs.
    file.reset();
    cat.all_listed = !result.more;
    switch (result.status) {
    case WalkStatus::no_header:
        return 0;
    case WalkStatus::format_error:
        listview::show_error(error_message);
        hand_back_console();
        return 0;
    case WalkStatus::listed:
        break;
    }
    const auto count = static_cast<std::int16_t>(result.count);
    cat.last_list_row = list_last_row(count);
    sort_catalogue(count);
    return count;
}

}  // namespace catalogue
