// Stand-in until sorting is built: every order keeps the file order.
#include "catalogue/sort.hpp"

namespace catalogue {

void sort_catalogue(std::int16_t) {}

}  // namespace catalogue
