#!/usr/bin/env bash
# Installs the Debian packages that a build needs and this machine lacks. Usage:
#   scripts/install-deps.sh [build|test|window-test|video-test|install-test|fuzz|image-tools|web|package]...
set -euo pipefail

# What building and playing need; the tests and benchmarks add their frameworks (test).
packages=(cmake make g++ pkg-config libsdl2-dev libwayland-dev libpng-dev libjpeg-dev libwebp-dev
  libgif-dev libexif-dev libimagequant-dev libavformat-dev libavcodec-dev libavutil-dev)
for want in "$@"; do
  case "$want" in
    build) ;;
    test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev) ;;
    # weston runs the Wayland tests, nested in Xvfb for its seat; xwayland for the X11 path under it.
    window-test) packages+=(xvfb xdotool x11-utils weston xwayland libdecor-0-plugin-1-cairo) ;;
    install-test) packages+=(desktop-file-utils appstream groff-base) ;;
    # ffprobe and ffmpeg read the videos back in the tests.
    video-test) packages+=(ffmpeg) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    # Real photographs, and the tools that make a turned JPEG and a WebP of them.
    image-tools) packages+=(imagemagick python3-pil mate-backgrounds libimage-exiftool-perl webp) ;;
    web)
      packages+=(emscripten chromium gzip)
      # Node.js may have come from elsewhere than Debian: only a missing one is installed.
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm)
      ;;
    package) packages+=(dpkg-dev file lintian) ;;
    *) echo "install-deps: unknown group '$want'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
