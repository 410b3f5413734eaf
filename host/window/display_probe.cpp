#include "host/window/display_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace host::window {

namespace {

// What OpenGL runs on, asked in this process.
bool SoftwareGlHere() {
  SDL_Window* probe =
      SDL_CreateWindow("bounce", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return true;
  bool software = true;
  if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (name != nullptr) {
      const std::string_view renderer(reinterpret_cast<const char*>(name));
      software = false;
      for (std::string_view soft : {"llvmpipe", "softpipe", "Software", "swrast", "SWR"}) {
        if (renderer.find(soft) != std::string_view::npos) software = true;
      }
    }
    SDL_GL_DeleteContext(context);
  }
  SDL_DestroyWindow(probe);
  return software;
}

// Once a GL context has been made, the driver stays mapped for the rest of the process: Mesa's
// cannot be unloaded, and the one that runs on the processor brings LLVM, about 58 MB. So a child
// process with a display connection of its own asks, and ends. Anything but a clear answer in
// time means the processor path, which works everywhere.
bool SoftwareGl() {
  constexpr int kProbeMillis = 10000;
  int answerPipe[2];
  if (pipe2(answerPipe, O_CLOEXEC) != 0) return true;
  const pid_t child = fork();
  if (child == 0) {
    close(answerPipe[0]);
    const char answer = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && !SoftwareGlHere() ? 'h' : 's';
    ssize_t written;
    do {
      written = write(answerPipe[1], &answer, 1);
    } while (written < 0 && errno == EINTR);
    // Nothing of the parent's may run here: no exit handlers, no buffered output.
    _exit(0);
  }
  close(answerPipe[1]);
  char answer = 's';
  if (child > 0) {
    pollfd ready{answerPipe[0], POLLIN, 0};
    int polled;
    do {
      polled = poll(&ready, 1, kProbeMillis);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0 || read(answerPipe[0], &answer, 1) != 1) {
      answer = 's';
      kill(child, SIGKILL);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(answerPipe[0]);
  return answer != 'h';
}

}  // namespace

DisplayPath ChooseDisplayPath() {
  if (const char* forced = std::getenv("BOUNCE_DISPLAY")) {
    if (std::strcmp(forced, "surface") == 0) return DisplayPath::kSurface;
    if (std::strcmp(forced, "renderer") == 0) return DisplayPath::kRenderer;
  }
  return SoftwareGl() ? DisplayPath::kSurface : DisplayPath::kRenderer;
}

}  // namespace host::window
