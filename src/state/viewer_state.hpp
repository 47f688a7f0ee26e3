#pragma once
// The text viewer's state: the view of one call (set afresh by every call and
// reload), the search text kept from one call to the next, and the
// expanded-memory allocation held while the viewer is up.
#include <cstdint>

namespace state {

inline constexpr int search_text_size = 73;  // 72 bytes and the NUL
inline constexpr int jump_text_size = 6;     // 5 bytes and the NUL
inline constexpr std::int16_t no_underline = 0;

enum class ViewAnchor { top, bottom };
enum class ViewMode { text, dump };
enum class SearchDirection { forward, backward };

struct TextViewState {
    std::int32_t view_pos = 0;  // the display line on the anchor row
    ViewAnchor view_anchor = ViewAnchor::top;
    std::int16_t underline_row = no_underline;  // 2-23, or no_underline
    std::int16_t current_row = 2;
    std::int16_t tab_width = 8;
    ViewMode view_mode = ViewMode::text;
    char search_text[search_text_size] = {};
    char previous_search[search_text_size] = {};
    SearchDirection last_direction = SearchDirection::forward;
    bool found = false;
    std::int32_t found_line = 0;
    std::int32_t search_start = 0;
    std::uint8_t pending_command = 0;  // the scan code of a deferred command, 0 for none
    bool page_down_deferred = false;
    char jump_text[jump_text_size] = {};
};

struct EmsState {
    std::uint16_t ems_frame = 0;
    // The free pages the manager reported and took; the viewer then makes
    // it the last logical page that holds text (-1: none may).
    std::int32_t ems_pages = 0;
    std::uint16_t ems_handle = 0;
    bool in_use = false;  // ems_open succeeded and ems_close has not run
};

struct ViewerState {
    TextViewState view;
    char kept_search[search_text_size] = {};  // survives from call to call
    EmsState ems;
};

}  // namespace state
