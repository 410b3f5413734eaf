/*
 * Prints by length, so a message needs no terminating null.
 */
#include "host/session/report.h"

#include <cstdio>

namespace host {

void Complain(std::string_view message) {
  std::fprintf(stderr, "bounce: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace host
