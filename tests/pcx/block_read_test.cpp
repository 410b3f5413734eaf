// How the loader reads its file: one read for the header, one for the trailer, and the picture
// data in 4096-byte blocks, one platform read per block.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pcx/pcx.h"
#include "tests/pcx/pcx_rig.h"

namespace pcx_test {
namespace {

struct FileLog {
  std::vector<std::uint16_t> asked;      // the count of every read
  std::vector<std::uint16_t> delivered;  // what each read gave
  std::vector<std::uint32_t> seeks;
};

class CountingFile : public platform::HostFile {
 public:
  CountingFile(std::unique_ptr<platform::HostFile> file, FileLog& log)
      : file_(std::move(file)), log_(log) {}
  std::uint16_t Size(std::uint32_t& size) override { return file_->Size(size); }
  std::uint16_t Seek(std::uint32_t position) override {
    log_.seeks.push_back(position);
    return file_->Seek(position);
  }
  std::uint16_t Read(void* buffer, std::uint16_t count, std::uint16_t& delivered) override {
    const std::uint16_t code = file_->Read(buffer, count, delivered);
    log_.asked.push_back(count);
    log_.delivered.push_back(delivered);
    return code;
  }
  std::uint16_t Close() override { return file_->Close(); }

 private:
  std::unique_ptr<platform::HostFile> file_;
  FileLog& log_;
};

class CountingFileSystem : public platform::FileSystem {
 public:
  std::uint16_t Open(std::string_view name, platform::DosAccess access,
                     std::unique_ptr<platform::HostFile>& file) override {
    std::unique_ptr<platform::HostFile> inner;
    const std::uint16_t code = memory.Open(name, access, inner);
    if (code == platform::dos_error::kNone) {
      file = std::make_unique<CountingFile>(std::move(inner), log);
    }
    return code;
  }

  platform::MemoryFileSystem memory;
  FileLog log;
};

// 90 rows of 100 single-pixel packets: exactly 9000 bytes of picture data.
Picture LiteralPicture() {
  Picture picture{100, 90, Bytes(9000)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<std::uint8_t>((i * 7) % 0xC0);
  }
  return picture;
}

TEST(BlockReadTest, DrawReadsThePictureDataIn4096ByteBlocks) {
  const Bytes file = PcxFile(LiteralPicture());
  ASSERT_EQ(file.size(), 128u + 9000u + 769u);
  CountingFileSystem files;
  files.memory.Put("pic.pcx", file);
  Rig rig(files);
  ASSERT_FALSE(rig.Run([] { pcx::DrawPcx("pic.pcx", 0, 0); }).ended);

  // The decoder needs the 9000 data bytes and the marker after them: three blocks.
  EXPECT_EQ(files.log.asked, (std::vector<std::uint16_t>{128, 769, 4096, 4096, 4096}));
  EXPECT_EQ(files.log.delivered, (std::vector<std::uint16_t>{128, 769, 4096, 4096, 1577}));
  EXPECT_EQ(files.log.seeks, (std::vector<std::uint32_t>{9128, 128}));
}

TEST(BlockReadTest, PaletteReadsOnlyTheHeaderAndTheTrailer) {
  CountingFileSystem files;
  files.memory.Put("pic.pcx", PcxFile(LiteralPicture()));
  Rig rig(files);
  ASSERT_FALSE(rig.Run([&] { pcx::LoadPcxPalette("pic.pcx", false, rig.palette); }).ended);
  EXPECT_EQ(files.log.asked, (std::vector<std::uint16_t>{128, 769}));
  EXPECT_EQ(files.log.seeks, (std::vector<std::uint32_t>{9128}));
}

TEST(BlockReadTest, PictureEndingOnABlockEdgeReadsOneBlockMoreForTheMarker) {
  // 4096 data bytes fill the first block exactly; the marker packet takes a second block.
  Picture picture{64, 64, Bytes(4096)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<std::uint8_t>(i % 0xC0);
  }
  CountingFileSystem files;
  files.memory.Put("pic.pcx", PcxFile(picture));
  Rig rig(files);
  ASSERT_FALSE(rig.Run([] { pcx::DrawPcx("pic.pcx", 0, 0); }).ended);
  EXPECT_EQ(files.log.asked, (std::vector<std::uint16_t>{128, 769, 4096, 4096}));
  EXPECT_EQ(files.log.delivered, (std::vector<std::uint16_t>{128, 769, 4096, 769}));
}

}  // namespace
}  // namespace pcx_test
