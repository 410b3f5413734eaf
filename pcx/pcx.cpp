#include "pcx/pcx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "platform/services.h"

namespace pcx {

namespace {

namespace dos_error = platform::dos_error;

// The published header layout. Every word sits at an even offset, so the record has no padding
// and is read from the file in one piece, as the DOS program did.
struct PcxHeader {
  std::uint8_t Manufacturer;
  std::uint8_t Version;
  std::uint8_t Encoding;
  std::uint8_t BitsPerPixel;
  std::uint16_t XMin;
  std::uint16_t YMin;
  std::uint16_t XMax;
  std::uint16_t YMax;
  std::uint16_t HDpi;
  std::uint16_t VDpi;
  std::array<std::uint8_t, 48> EgaPalette;
  std::uint8_t Reserved;
  std::uint8_t NPlanes;
  std::uint16_t BytesPerLine;
  std::uint16_t PaletteInfo;
  std::uint16_t HScreenSize;
  std::uint16_t VScreenSize;
  std::array<std::uint8_t, 54> Filler;
};
static_assert(sizeof(PcxHeader) == 128);
static_assert(offsetof(PcxHeader, YMax) == 10);
static_assert(offsetof(PcxHeader, NPlanes) == 65);
static_assert(offsetof(PcxHeader, BytesPerLine) == 66);
// The words are little-endian in the file and read straight into the record.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint16_t kHeaderBytes = sizeof(PcxHeader);
constexpr std::uint16_t kBufferBytes = 4096;
constexpr std::uint16_t kTrailerBytes = 769;  // marker byte, then 256 red, green, blue triples
constexpr std::uint16_t kPaletteEntries = 256;
constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::uint8_t kPcxVersion = 5;
constexpr std::uint8_t kRunFlag = 0xC0;  // two top bits set: a count in the low six, colour next
constexpr std::uint16_t kScreenWidth = 320;
constexpr std::size_t kMaxMessage = 255;
// A refused picture ends with 1, so that a batch file can tell it from a normal end.
constexpr std::uint8_t kFatalExitCode = 1;

std::uint16_t BytesRead;
std::uint16_t BufferPos;
PcxHeader Header;
std::uint16_t LineWidth;
std::uint16_t Counter;
std::uint16_t EntryIndex;
std::uint16_t Column;
std::uint16_t Row;
platform::DosFile PcxFile;
std::array<std::uint8_t, kBufferBytes> ReadBuffer;  // position p is ReadBuffer[p - 1]
std::uint8_t PixelValue;
std::uint8_t RunLength;

[[noreturn]] void FatalError(std::string_view message) {
  platform::ConsoleWrite(message);
  platform::ConsoleLineEnd();
  platform::ConsoleLineEnd();
  platform::EndProgram(kFatalExitCode);
}

[[noreturn]] void FileNotFound(std::string_view name) {
  constexpr std::string_view kPrefix = "ERROR: File not found - ";
  char line[kMaxMessage];
  std::copy(kPrefix.begin(), kPrefix.end(), line);
  const std::size_t nameBytes = std::min(name.size(), kMaxMessage - kPrefix.size());
  std::copy_n(name.begin(), nameBytes, line + kPrefix.size());
  FatalError(std::string_view(line, kPrefix.size() + nameBytes));
}

// No clipping: the offset wraps at 64 KiB like a real-mode offset into segment A000h, so a pixel
// right of column 319 lands on the next row and one past the end comes back at the top.
void PutScreenPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  const auto offset = static_cast<std::uint16_t>(static_cast<std::uint16_t>(x) +
                                                 kScreenWidth * static_cast<std::uint16_t>(y));
  platform::DisplayWindow()[offset] = colour;
}

void OpenAndTest(std::string_view name) {
  // A fresh file record, as Assign gives one: a failed open leaves the file not open.
  PcxFile = {};
  // Read access only: nothing is written, and a file that may only be read must still load.
  switch (platform::DosOpen(PcxFile, name, platform::DosAccess::kRead)) {
    case dos_error::kNone:
      break;
    case dos_error::kFileNotFound:
      FileNotFound(name);
    case dos_error::kPathNotFound:
      FatalError("ERROR: Path not found!");
    case dos_error::kAccessDenied:
      FatalError("ERROR: Access denied - cannot open pcx-file!");
    case dos_error::kNotEnoughMemory:
      FatalError("ERROR: Not enough memory to open file!");
    default:
      // Any other code is dropped; the header read then finds the file not open.
      break;
  }

  BytesRead = platform::DosBlockReadCount(PcxFile, &Header, kHeaderBytes);
  if (BytesRead < kHeaderBytes) FatalError("ERROR: PCX-Header damaged!");
  LineWidth = Header.BytesPerLine;
  if (Header.Manufacturer != kPcxManufacturer) {
    FatalError("ERROR: Inputfile is NOT a valid PCX-File!");
  }
  if (Header.Version != kPcxVersion) FatalError("ERROR: Wrong PCX-Version!");
  if (Header.BitsPerPixel == 8 && Header.NPlanes == 3) {
    FatalError("ERROR: 24-Bit images are NOT supported!");
  }
  if (Header.BitsPerPixel == 1 && Header.NPlanes == 4) {
    FatalError("ERROR: 16 color images are NOT supported!");
  }
  if (Header.BitsPerPixel == 1 && Header.NPlanes == 1) {
    FatalError("ERROR: 2 color images are NOT supported!");
  }

  // The trailer is found by position. Below 769 bytes the position wraps far past the end, so
  // the read comes up short and ends the program with run-time error 100.
  const std::uint32_t size = platform::DosFileSize(PcxFile);
  platform::DosSeek(PcxFile, size - kTrailerBytes);
  platform::BlockRead(PcxFile, ReadBuffer.data(), kTrailerBytes);
}

// False when a refill at the end of the file delivers nothing: without that stop, a file that
// ends in empty runs would never reach the last row. A short refill is no failure; the
// positions it did not reach keep the bytes of the previous fill.
bool NextByte(std::uint8_t& value) {
  ++BufferPos;
  if (BufferPos > kBufferBytes) {
    BytesRead = platform::DosBlockReadCount(PcxFile, ReadBuffer.data(), kBufferBytes);
    BufferPos = 1;
    if (BytesRead == 0) return false;
  }
  value = ReadBuffer[BufferPos - 1];
  return true;
}

}  // namespace

void ZeroLoaderState() {
  BytesRead = 0;
  BufferPos = 0;
  Header = {};
  LineWidth = 0;
  Counter = 0;
  EntryIndex = 0;
  Column = 0;
  Row = 0;
  PcxFile = {};
  ReadBuffer.fill(0);
  PixelValue = 0;
  RunLength = 0;
}

void LoadPcxPalette(std::string_view name, bool apply, platform::Palette& palette) {
  OpenAndTest(name);
  Counter = 1;  // trailer offset 0 is the marker byte
  for (EntryIndex = 0; EntryIndex < kPaletteEntries; ++EntryIndex) {
    // The colour registers take 6 bits per component: the two low bits go.
    palette[3 * EntryIndex] = ReadBuffer[Counter] / 4;
    palette[3 * EntryIndex + 1] = ReadBuffer[Counter + 1] / 4;
    palette[3 * EntryIndex + 2] = ReadBuffer[Counter + 2] / 4;
    Counter += 3;
  }
  if (apply) platform::BiosSetColorBlock(0, kPaletteEntries, palette.data());
  platform::DosClose(PcxFile);
}

void DrawPcx(std::string_view name, std::int16_t x, std::int16_t y) {
  OpenAndTest(name);
  platform::DosSeek(PcxFile, kHeaderBytes);
  Row = 0;
  Column = 0;
  BufferPos = kBufferBytes;  // the first byte asked for refills the buffer
  // YMax + 1 in 16 bits: YMax 65535 decodes nothing.
  while (Row < static_cast<std::uint16_t>(Header.YMax + 1)) {
    std::uint8_t packet = 0;
    if (!NextByte(packet)) break;
    if (packet < kRunFlag) {
      RunLength = 1;
      PixelValue = packet;
    } else {
      RunLength = packet - kRunFlag;
      if (!NextByte(PixelValue)) break;
    }
    for (Counter = 1; Counter <= RunLength; ++Counter) {
      // The row moves on only when a pixel arrives for it, so runs may cross rows.
      if (Column == LineWidth) {
        ++Row;
        Column = 0;
      }
      // The last column and the last row are decoded but not drawn.
      if (Column < static_cast<std::uint16_t>(LineWidth - 1) && Row < Header.YMax) {
        PutScreenPixel(static_cast<std::int16_t>(x + Column), static_cast<std::int16_t>(y + Row),
                       PixelValue);
      }
      ++Column;
    }
  }
  platform::DosClose(PcxFile);
}

}  // namespace pcx
