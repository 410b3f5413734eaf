#include <cstdio>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/session.h"

#ifndef BOUNCE_VERSION
#define BOUNCE_VERSION "0"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  host::Options options;
  std::string error;
  if (!host::ParseOptions(args, options, error)) {
    std::fprintf(stderr, "bounce: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(host::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("bounce %s\n", BOUNCE_VERSION);
    return 0;
  }
  if (!options.headless) {
    std::fprintf(stderr, "bounce: this build has no window front end yet; use --headless\n");
    return 2;
  }
  return host::RunSession(options, nullptr);
}
