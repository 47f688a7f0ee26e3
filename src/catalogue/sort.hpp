#pragma once
// Ordering the catalogue by the chosen sort order.
#include <cstdint>

namespace catalogue {

// Orders entries 0 .. count-1 by state.sort_order; 5 (and 10) keep file order.
void sort_catalogue(std::int16_t count);

}  // namespace catalogue
