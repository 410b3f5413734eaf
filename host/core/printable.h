#pragma once

#include <string>
#include <string_view>

namespace host {

// Text from outside (a file name, a line of a script) made safe for a one-line message: control
// characters and bytes that are not UTF-8 become \xNN escapes.
std::string Printable(std::string_view text);

}  // namespace host
