// Writing a whole buffer to a descriptor, for the terminal's own output.
#pragma once

#include <string_view>

namespace platform {

// Writes all of bytes to fd, stopping at the first error; safe in a signal handler.
void WriteAll(int fd, std::string_view bytes);

}  // namespace platform
