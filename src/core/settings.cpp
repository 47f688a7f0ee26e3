#include "core/settings.hpp"

namespace core {

Settings settings;

}  // namespace core
