/*
 * Checks the reading and writing of key scripts, text with one event a line: a time in
 * milliseconds and a scan code of two hex digits. ParseKeyScript turns text into events with times
 * in microseconds, or gives false and an error that names the line. ReadKeyScript does the same
 * for a path, puts the option and the path before the error, and refuses what cannot be a script.
 * FormatKeyEvent writes an event as a line that parses back to the same event.
 */
#include "host/session/key_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"

namespace {

using host::KeyEvent;

TEST(KeyScript, ReadsTimesCodesCommentsAndBlankLines) {
  // Mixes what a line may hold: leading blanks, a tab between the fields, lower-case hex, a
  // comment after the event, a carriage return, and no line end at the end of the text.
  const char* text =
      "# hold Left Shift\n"
      "\n"
      "0 2A\n"
      "  1500.5\taa   # release\r\n"
      "1500.5 01\n"
      "2000.0004 36\n"
      "2000.0005 B6";
  std::vector<KeyEvent> events;
  std::string error;
  ASSERT_TRUE(host::ParseKeyScript(text, events, error)) << error;
  ASSERT_EQ(events.size(), 5u);
  // Times are rounded to the nearest microsecond: 2000.0004 ms is 2000000.4 and goes down,
  // 2000.0005 ms is 2000000.5 and goes up. Two events may share a time, as at 1500.5 ms, and keep
  // their order.
  const std::vector<std::pair<platform::Micros, int>> expect = {
      {0, 0x2A}, {1500500, 0xAA}, {1500500, 0x01}, {2000000, 0x36}, {2000001, 0xB6}};
  for (std::size_t i = 0; i < expect.size(); ++i) {
    EXPECT_EQ(events[i].at, expect[i].first) << i;
    EXPECT_EQ(events[i].code, expect[i].second) << i;
  }
}

TEST(KeyScript, RefusesMalformedLinesNamingThem) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case c : {
           Case{"10 2A\n20\n", "line 2: expected 'MS CODE', got '20'"},
           Case{"10 2A 3\n", "line 1: expected 'MS CODE', got '10 2A 3'"},
           Case{"abc 2A\n", "line 1: bad time 'abc' (milliseconds)"},
           Case{"-5 2A\n", "line 1: bad time '-5' (milliseconds)"},
           Case{"5. 2A\n", "line 1: bad time '5.' (milliseconds)"},
           Case{"1e3 2A\n", "line 1: bad time '1e3' (milliseconds)"},
           Case{"5 2\n", "line 1: bad code '2' (two hex digits)"},
           Case{"5 2AB\n", "line 1: bad code '2AB' (two hex digits)"},
           Case{"5 G1\n", "line 1: bad code 'G1' (two hex digits)"},
           Case{"# c\n\n100 2A\n50 AA\n", "line 4: time 50 is earlier than the line before"},
           // What is not text is shown as escapes, so that the message stays one line.
           Case{"5 \x01\x7F\n", "line 1: bad code '\\x01\\x7F' (two hex digits)"},
           Case{"1\r2 2A\n", "line 1: bad time '1\\x0D2' (milliseconds)"},
           Case{"1 2A\x1B[2J\n", "line 1: bad code '2A\\x1B[2J' (two hex digits)"},
           Case{"1 2A \x7F\n", "line 1: expected 'MS CODE', got '1 2A \\x7F'"},
           Case{"\xFF\xFE"
                "1 2A\n",
                "line 1: bad time '\\xFF\\xFE"
                "1' (milliseconds)"},
           // Only the first byte-order mark is one.
           Case{"\xEF\xBB\xBF\xEF\xBB\xBF"
                "1 2A\n",
                "line 1: bad time '\xEF\xBB\xBF"
                "1' (milliseconds)"},
       }) {
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_FALSE(host::ParseKeyScript(c.text, events, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(KeyScript, TakesAByteOrderMarkAndCarriageReturnsBeforeTheLineEnd) {
  // The mark is dropped only at the very start of the text, and one or more carriage returns only
  // before a line end.
  for (const char* text : {"\xEF\xBB\xBF"
                           "10 2A\n20 AA\n",
                           "10 2A\r\n20 AA\r\n", "10 2A\r\r\n20 AA\r\r\n",
                           "\xEF\xBB\xBF"
                           "10 2A\r\r\n20 AA"}) {
    std::vector<KeyEvent> events;
    std::string error;
    ASSERT_TRUE(host::ParseKeyScript(text, events, error)) << error;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at, 10000u);
    EXPECT_EQ(events[1].code, 0xAA);
  }
}

TEST(KeyScript, ALineLongerThan4KiBIsRefused) {
  // Exactly 4096 bytes with the blanks, the longest line that is taken.
  const std::string longest = "10 2A" + std::string(4096 - 5, ' ');
  // An empty error means the text must be taken. The second text is one blank over the limit. The
  // third shows that a comment is no exception: '#' and 4096 bytes make 4097.
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"1 2A\n" + longest + "\n", ""},
           {"1 2A\n" + longest + " \n", "line 2: longer than 4096 bytes"},
           {"1 2A\n#" + longest + "\r\n", "line 2: longer than 4096 bytes"},
       }) {
    std::vector<KeyEvent> events;
    std::string got;
    EXPECT_EQ(host::ParseKeyScript(text, events, got), error.empty()) << got;
    EXPECT_EQ(got, error);
  }
}

TEST(KeyScript, AFileIsReadButNotADirectoryADeviceOrAHugeFile) {
  test_support::TempDir dir;
  dir.Write("keys.txt", "10 2A\n");
  dir.Write("bad.txt", "10 2A\n20 ZZ\n");
  // Sparse: 64 MiB and one byte on the disk costs nothing.
  dir.Write("huge.txt", "");
  // One byte over the limit is the smallest size that must be refused.
  std::filesystem::resize_file(dir.Path("huge.txt"), host::kMaxKeyScriptBytes + 1);
  struct Case {
    std::string path, error;
  };
  // The last path has a line feed in its name, and the message shows it as \x0A, so that the error
  // stays on one line.
  for (const Case& c : std::vector<Case>{
           {dir.Path("keys.txt"), ""},
           {dir.Path("bad.txt"),
            "--keys " + dir.Path("bad.txt") + ": line 2: bad code 'ZZ' (two hex digits)"},
           {dir.Dir().string(), "--keys " + dir.Dir().string() + ": a directory, not a key script"},
           {"/dev/zero", "--keys /dev/zero: a device, not a key script"},
           {dir.Path("huge.txt"),
            "--keys " + dir.Path("huge.txt") + ": larger than 64 MiB, not a key script"},
           {dir.Path("absent\n.txt"),
            "--keys " + dir.Path("absent\\x0A.txt") + ": No such file or directory"},
       }) {
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_EQ(host::ReadKeyScript(c.path, events, error), c.error.empty()) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

TEST(KeyScript, APipeIsReadToItsEndHoweverLateAndPiecemealItsWriterIs) {
  test_support::TempDir dir;
  const std::string fifo = dir.Path("keys.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer comes after the reader is waiting, and writes a line and a half, then the rest.
  std::thread writer([&] {
    // Gives the reader time to get to the pipe first. The test does not hang on that order, since
    // opening a FIFO for writing waits until a reader has it open.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The cut falls inside the second line. A reader that took each piece for whole lines would
    // refuse '20', and one that stopped at a short read would lose the event.
    for (const std::string piece : {"10 2A\n20", " AA\n"}) {
      EXPECT_EQ(::write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
  });
  std::vector<KeyEvent> events;
  std::string error;
  // Not an ASSERT: returning from here with the writer not yet joined would destroy a running
  // std::thread, which ends the whole program.
  EXPECT_TRUE(host::ReadKeyScript(fifo, events, error)) << error;
  writer.join();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].at, 20000u);
  EXPECT_EQ(events[1].code, 0xAA);
}

TEST(KeyScript, TimesGoUpToTheClocksLastMicrosecondAndEveryOneReadsBackAsWritten) {
  struct Case {
    const char* time;
    bool taken;
    platform::Micros at;
  };
  // All bits set: 18446744073709551615 microseconds, the value the first case writes in
  // milliseconds.
  constexpr platform::Micros kLast = ~platform::Micros{0};
  for (const Case& c : {
           // .6154 rounds down to .615 and still fits, while .6155 rounds up to .616, one
           // microsecond too many. In the last case .9995 rounds up into the next whole
           // millisecond, 18446744073709551.000, which is 615 microseconds before the end.
           Case{"18446744073709551.615", true, kLast},
           Case{"18446744073709551.6154", true, kLast},
           // Rounded to the nearest microsecond, past the clock.
           Case{"18446744073709551.6155", false, 0},
           Case{"18446744073709551.616", false, 0},
           Case{"18446744073709552", false, 0},
           Case{"99999999999999999", false, 0},
           // Once accepted, though what was written for it was refused.
           Case{"18446744073709550.9995", true, kLast - 615},
       }) {
    std::vector<KeyEvent> events;
    std::string error;
    ASSERT_EQ(host::ParseKeyScript(std::string(c.time) + " 2A\n", events, error), c.taken)
        << c.time << ": " << error;
    // A refused time leaves no event to write back.
    if (!c.taken) continue;
    EXPECT_EQ(events.at(0).at, c.at) << c.time;
    // The way back must be exact even here, where a double could no longer tell neighbouring
    // microseconds apart.
    const std::string written = host::FormatKeyEvent(events[0]);
    std::vector<KeyEvent> again;
    ASSERT_TRUE(host::ParseKeyScript(written, again, error)) << written << ": " << error;
    EXPECT_EQ(again.at(0).at, c.at) << written;
  }
  EXPECT_EQ(host::FormatKeyEvent({kLast, 0x2A}), "18446744073709551.615 2A\n");
}

TEST(KeyScript, ARecordingReplaysToTheSameEvents) {
  const std::vector<KeyEvent> original = {{0, 0x2A}, {1, 0xAA}, {1234567, 0x01}, {99999999, 0xE0}};
  std::string text;
  for (const auto& e : original) text += host::FormatKeyEvent(e);
  // Microseconds become three decimals of a millisecond: 1234567 is 1234.567.
  EXPECT_EQ(host::FormatKeyEvent(original[2]), "1234.567 01\n");
  std::vector<KeyEvent> replay;
  std::string error;
  ASSERT_TRUE(host::ParseKeyScript(text, replay, error)) << error;
  ASSERT_EQ(replay.size(), original.size());
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(replay[i].at, original[i].at);
    EXPECT_EQ(replay[i].code, original[i].code);
  }
}

}  // namespace
