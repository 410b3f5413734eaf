// Makes the game's two pictures from a photo:
//   bounce-pictures [--no-dither] [--crop SIDE | --fit] PHOTO FOLDER
// writes FOLDER/6picts.pcx (the game's ball and paddle, and a palette made for the photo) and
// FOLDER/6pozadie.pcx (the photo in those colours), both or neither.

extern "C" {
#include <libimagequant.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "tools/art.h"
#include "tools/pcx_writer.h"
#include "tools/photo_reader.h"
#include "tools/photo_scaler.h"

namespace {

namespace fs = std::filesystem;
using tools::kScreenHeight;
using tools::kScreenWidth;

constexpr int kBadInput = 2;

struct Fail {
  std::string message;
};

struct Rgb {
  std::uint8_t r, g, b;
  bool operator<(const Rgb& o) const { return std::tie(r, g, b) < std::tie(o.r, o.g, o.b); }
};

// The colour registers keep 6 bits; as the default pictures do, the file holds them with the
// top bits repeated below, which the loader's division by 4 turns back into the same 6 bits.
std::uint8_t SixBits(std::uint8_t value) {
  const int six = static_cast<int>(std::lround(value * 63.0 / 255.0));
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

struct Pictures {
  tools::IndexedPicture sheet;
  tools::IndexedPicture background;
  tools::RgbPalette palette{};
};

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { Destroy(p); }
};
using Attr = std::unique_ptr<liq_attr, Deleter<liq_attr, liq_attr_destroy>>;
using Image = std::unique_ptr<liq_image, Deleter<liq_image, liq_image_destroy>>;
using Result = std::unique_ptr<liq_result, Deleter<liq_result, liq_result_destroy>>;

// Colour 0 stays black: the sprites treat it as transparent. The other 255 are made for the
// photo by libimagequant, which must keep every colour of the game's ball and paddle, so that
// they look as they do over the default pictures.
Pictures MakePictures(const tools::Screen& screen, bool dither) {
  const tools::IndexedPicture sprites = art::DrawSpriteSheet();
  const tools::RgbPalette spriteColours = art::GamePalette();
  std::map<Rgb, int> kept;
  for (std::uint8_t colour : sprites.pixels) {
    if (colour == 0) continue;
    kept[{spriteColours[3 * colour], spriteColours[3 * colour + 1],
          spriteColours[3 * colour + 2]}] = -1;
  }

  std::vector<std::uint8_t> rgba(kScreenWidth * kScreenHeight * 4);
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    for (int c = 0; c < 3; ++c) {
      rgba[4 * i + c] =
          static_cast<std::uint8_t>(std::lround(std::clamp(screen.rgb[3 * i + c], 0.0f, 255.0f)));
    }
    rgba[4 * i + 3] = 255;
  }
  const Attr attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), 255) != LIQ_OK ||
      liq_set_min_posterization(attr.get(), 2) != LIQ_OK) {
    throw Fail{"libimagequant would not start"};
  }
  const Image image(liq_image_create_rgba(attr.get(), rgba.data(), kScreenWidth, kScreenHeight, 0));
  if (!image) throw Fail{"libimagequant refused the picture"};
  // Where the photo does not reach (beside a photo fitted whole) the screen stays colour 0,
  // and those pixels take no say in the palette. Otherwise libimagequant weighs the pixels
  // itself, by how busy the picture is around them.
  std::vector<std::uint8_t> importance;
  if (std::find(screen.reached.begin(), screen.reached.end(), 0) != screen.reached.end()) {
    importance.resize(screen.reached.size());
    std::transform(screen.reached.begin(), screen.reached.end(), importance.begin(),
                   [](std::uint8_t reached) { return reached ? 255 : 0; });
    if (liq_image_set_importance_map(image.get(), importance.data(), importance.size(),
                                     LIQ_COPY_PIXELS) != LIQ_OK) {
      throw Fail{"libimagequant refused the picture"};
    }
  }
  for (const auto& [colour, index] : kept) {
    liq_image_add_fixed_color(image.get(), {colour.r, colour.g, colour.b, 255});
  }
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
    throw Fail{"libimagequant could not make a palette"};
  }
  const Result result(raw);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  std::vector<std::uint8_t> indices(kScreenWidth * kScreenHeight);
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
      LIQ_OK) {
    throw Fail{"libimagequant could not map the picture"};
  }
  const liq_palette* palette = liq_get_palette(result.get());

  Pictures pictures;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    pictures.palette[3 * (i + 1)] = SixBits(c.r);
    pictures.palette[3 * (i + 1) + 1] = SixBits(c.g);
    pictures.palette[3 * (i + 1) + 2] = SixBits(c.b);
    const auto it = kept.find({c.r, c.g, c.b});
    if (it != kept.end() && it->second < 0) it->second = static_cast<int>(i + 1);
  }
  for (const auto& [colour, index] : kept) {
    if (index < 0) throw Fail{"libimagequant dropped a colour of the ball or the paddle"};
  }

  pictures.sheet = sprites;
  for (std::uint8_t& colour : pictures.sheet.pixels) {
    if (colour == 0) continue;
    colour = static_cast<std::uint8_t>(kept.at(
        {spriteColours[3 * colour], spriteColours[3 * colour + 1], spriteColours[3 * colour + 2]}));
  }

  // The loader leaves out the last column and row of a picture: one more of each, repeating
  // the edge, lets the photo fill the whole screen. The extra column falls on the start of the
  // next row, which that row then draws over.
  constexpr int kWidth = kScreenWidth + 1;
  constexpr int kHeight = kScreenHeight + 1;
  pictures.background = {kWidth, kHeight, std::vector<std::uint8_t>(kWidth * kHeight)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int from =
          std::min(y, kScreenHeight - 1) * kScreenWidth + std::min(x, kScreenWidth - 1);
      pictures.background.pixels[y * kWidth + x] =
          screen.reached[from] ? static_cast<std::uint8_t>(indices[from] + 1) : 0;
    }
  }
  return pictures;
}

// A name as it is shown in a message: control characters escaped, so that a file name cannot
// break the line or move the terminal's cursor.
std::string Shown(const fs::path& path) {
  std::string shown;
  for (const unsigned char c : path.string()) {
    if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

Fail CannotWrite(const fs::path& path, int error) {
  return Fail{"cannot write " + Shown(path) + ": " + std::strerror(error)};
}

// The whole of `bytes` into `fd`, retried where a write is cut short or interrupted.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// One picture on its way: written whole into a temporary file beside where it goes, then
// renamed into place.
struct Output {
  fs::path path;    // as named
  fs::path target;  // what is replaced: the file a symbolic link names
  std::vector<std::uint8_t> bytes;
  fs::path temp;
  mode_t mode = 0;
};

void RemoveTemps(std::vector<Output>& outputs) {
  for (Output& o : outputs) {
    if (!o.temp.empty()) unlink(o.temp.c_str());
    o.temp.clear();
  }
}

// An existing picture must be a regular file that may be written: a FIFO, a device or a
// write-protected file is not replaced. A new one gets the mode a new file would.
void CheckTarget(Output& o) {
  o.target = o.path;
  struct stat st {};
  if (stat(o.path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw CannotWrite(o.path, errno);
    const mode_t mask = umask(0);
    umask(mask);
    o.mode = 0666 & ~mask;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    throw Fail{"cannot write " + Shown(o.path) + ": " +
               (S_ISDIR(st.st_mode)    ? "a folder"
                : S_ISFIFO(st.st_mode) ? "a FIFO"
                                       : "a device") +
               ", not a file"};
  }
  if (access(o.path.c_str(), W_OK) != 0) throw CannotWrite(o.path, errno);
  o.mode = st.st_mode & 07777;
  std::error_code error;
  if (fs::is_symlink(o.path, error)) o.target = fs::canonical(o.path, error);
  if (error) throw CannotWrite(o.path, error.value());
}

void WriteTemp(Output& o) {
  std::string name = (o.target.parent_path() / ("." + o.target.filename().string() + ".XXXXXX"));
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw CannotWrite(o.path, errno);
  o.temp = name;
  const bool written = fchmod(fd, o.mode) == 0 && WriteAll(fd, o.bytes) && fsync(fd) == 0;
  const int error = errno;
  if (close(fd) != 0 && written) throw CannotWrite(o.path, errno);
  if (!written) throw CannotWrite(o.path, error);
}

// Both pictures or neither: the game would play a cut background, or a new palette over the
// old one, without complaint. The first is kept under another name until the second is in place,
// so that a failed second rename can put it back.
void WritePair(std::vector<Output>& outputs) {
  try {
    for (Output& o : outputs) CheckTarget(o);
    for (Output& o : outputs) WriteTemp(o);
  } catch (const Fail&) {
    RemoveTemps(outputs);
    throw;
  }
  Output& first = outputs[0];
  Output& second = outputs[1];
  std::string kept;
  if (access(first.target.c_str(), F_OK) == 0) {
    kept = first.target.parent_path() / ("." + first.target.filename().string() + ".old.XXXXXX");
    const int fd = mkostemp(kept.data(), O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      unlink(kept.c_str());
    }
    // Where the file system has no hard links the first picture is replaced without a copy.
    if (fd < 0 || link(first.target.c_str(), kept.c_str()) != 0) kept.clear();
  }
  if (rename(first.temp.c_str(), first.target.c_str()) != 0) {
    const int error = errno;
    if (!kept.empty()) unlink(kept.c_str());
    RemoveTemps(outputs);
    throw CannotWrite(first.path, error);
  }
  first.temp.clear();
  if (rename(second.temp.c_str(), second.target.c_str()) != 0) {
    const int error = errno;
    if (kept.empty()) {
      unlink(first.target.c_str());
    } else {
      rename(kept.c_str(), first.target.c_str());
    }
    RemoveTemps(outputs);
    throw CannotWrite(second.path, error);
  }
  if (!kept.empty()) unlink(kept.c_str());
}

constexpr const char* kUsage =
    "usage: bounce-pictures [--no-dither] [--crop centre|top|bottom|left|right | --fit] PHOTO "
    "FOLDER";

constexpr const char* kHelp =
    "Makes the two pictures of bounce from a photo (JPEG, PNG, WebP or GIF): FOLDER/6picts.pcx and\n"
    "FOLDER/6pozadie.pcx, for bounce --dir FOLDER. The photo covers the 4:3 screen, upright\n"
    "as its camera saw it, cropped where it is wider or taller.\n"
    "\n"
    "  --crop SIDE   what a photo that is not 4:3 keeps: its centre (the default), top,\n"
    "                bottom, left or right\n"
    "  --fit         the whole photo, on black where it does not reach\n"
    "  --no-dither   each pixel in its nearest colour, without spreading the errors\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "\n"
    "Exit status: 0 when both pictures were written, 2 with one line on standard error when\n"
    "nothing was (the pictures already there are left as they were).\n";

struct Options {
  bool dither = true;
  bool help = false, version = false;
  tools::Framing framing = tools::Framing::kCentre;
  bool cropGiven = false, fitGiven = false;
  std::vector<std::string> names;
};

bool ParseCrop(const std::string& side, tools::Framing& framing) {
  const struct {
    const char* name;
    tools::Framing framing;
  } sides[] = {{"centre", tools::Framing::kCentre}, {"center", tools::Framing::kCentre},
               {"top", tools::Framing::kTop},       {"bottom", tools::Framing::kBottom},
               {"left", tools::Framing::kLeft},     {"right", tools::Framing::kRight}};
  for (const auto& s : sides) {
    if (side == s.name) {
      framing = s.framing;
      return true;
    }
  }
  return false;
}

// Gives "" or what is wrong with the command line.
std::string ParseOptions(int argc, char** argv, Options& options) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
      options.names.push_back(arg);
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--no-dither") {
      options.dither = false;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--fit") {
      options.fitGiven = true;
    } else if (arg == "--crop" || arg.rfind("--crop=", 0) == 0) {
      std::string side;
      if (arg == "--crop") {
        if (++i == argc) return "--crop needs a side: centre, top, bottom, left or right";
        side = argv[i];
      } else {
        side = arg.substr(7);
      }
      if (!ParseCrop(side, options.framing))
        return "--crop " + Shown(side) + ": not centre, top, bottom, left or right";
      options.cropGiven = true;
    } else {
      return "unknown option " + Shown(arg);
    }
  }
  if (options.help || options.version) return "";
  if (options.fitGiven && options.cropGiven)
    return "--fit keeps the whole photo: no --crop with it";
  if (options.fitGiven) options.framing = tools::Framing::kFit;
  if (options.names.size() != 2) return "a photo and a folder, please";
  return "";
}

tools::Screen ReadScreen(const fs::path& photoPath, tools::Framing framing) {
  std::string error;
  std::FILE* file = tools::OpenRegularFile(photoPath, error);
  if (file == nullptr) throw Fail{Shown(photoPath) + ": " + error};
  tools::ScreenScaler scaler(framing);
  const bool read = tools::ReadPhoto(file, scaler, error);
  std::fclose(file);
  if (!read) throw Fail{Shown(photoPath) + ": " + error};
  return scaler.screen();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string wrong = ParseOptions(argc, argv, options);
  if (!wrong.empty()) {
    std::cerr << "bounce-pictures: " << wrong << "; " << kUsage << "\n";
    return kBadInput;
  }
  if (options.help || options.version) {
    const std::string text = options.help ? std::string(kUsage) + "\n\n" + kHelp
                                          : std::string("bounce-pictures ") + BOUNCE_VERSION + "\n";
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::cerr << "bounce-pictures: cannot write the " << (options.help ? "help" : "version")
                << ": " << std::strerror(errno) << "\n";
      return kBadInput;
    }
    return 0;
  }
  const fs::path photoPath = options.names[0];
  const fs::path folder = options.names[1];

  try {
    const tools::Screen screen = ReadScreen(photoPath, options.framing);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
      throw Fail{"cannot write into " + Shown(folder) + ": " +
                 (error ? error.message() : "not a folder")};
    }
    const Pictures pictures = MakePictures(screen, options.dither);
    std::vector<Output> outputs(2);
    outputs[0].path = folder / "6picts.pcx";
    outputs[0].bytes = tools::EncodePcx(pictures.sheet, pictures.palette);
    outputs[1].path = folder / "6pozadie.pcx";
    outputs[1].bytes = tools::EncodePcx(pictures.background, pictures.palette);
    WritePair(outputs);
  } catch (const Fail& fail) {
    std::cerr << "bounce-pictures: " << fail.message << "\n";
    return kBadInput;
  }
  return 0;
}
