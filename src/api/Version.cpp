/*
 * Returns the version text, a macro fixed at compile time.
 */
#include "torvane/version.hpp"

namespace torvane {

const char* Version() { return TORVANE_VERSION_STRING; }

}  // namespace torvane
