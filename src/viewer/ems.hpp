#pragma once
// The thin layer over the expanded-memory manager (INT 67h): every free page
// under one handle for one viewer call, pages mapped into the frame, all given
// back when the viewer closes. The state lives in the program state.
#include <cstdint>

namespace viewer {

// Logical page numbers meaning "no page".
inline constexpr int no_ems_page = -1;
inline constexpr int no_ems_page_byte = 0xFF;

// 0 when a manager is present and every free page is allocated, -1 otherwise.
int ems_open();
// The manager's status; nothing is done (and 0 returned) for no page.
std::uint8_t ems_map(int physical_page, int logical_page);
// Unmaps physical pages 0 and 1 and gives the pages back.
void ems_close();

}  // namespace viewer
