/*
 * Loads the player's settings from a file, writes changes back to it, and lays them under a run's
 * options. Load takes the text through ReadText and ParseSettings into `settings_`; Write reads
 * the file again, has UpdateSettings rework that text, and hands the result to WriteWhole. The two
 * share `writeFailed_`: once it is set, Write leaves the path alone for the rest of the object's
 * life, as nothing here clears it.
 */
#include "host/session/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/session/report.h"

namespace host {

namespace {

// A settings file is a screenful of lines; anything much larger is something else.
constexpr std::size_t kMostSettingsBytes = 64 * 1024;

// Missing is kept apart from failed because a missing file may be created, while one that cannot
// be read must be left as it is.
enum class ReadResult { kRead, kMissing, kFailed };

// The file's text, without waiting on a FIFO or reading a device: only a regular file is one.
ReadResult ReadText(const std::string& path, std::string& text, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    why = std::strerror(errno);
    return ReadResult::kFailed;
  }
  struct stat st {};
  ReadResult result = ReadResult::kRead;
  // Asked of the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
    result = ReadResult::kFailed;
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
    result = ReadResult::kFailed;
  } else if (static_cast<std::uint64_t>(st.st_size) > kMostSettingsBytes) {
    why = "larger than " + std::to_string(kMostSettingsBytes / 1024) + " KiB";
    result = ReadResult::kFailed;
  } else {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // A read may give less than asked, so it repeats until the size is reached or the file ends.
    // If the file shrank from 100 bytes to 60 after fstat, `done` stops at 60 and the resize below
    // drops the 40 zero bytes.
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        result = ReadResult::kFailed;
        break;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  ::close(fd);
  return result;
}

// Writes a new file beside the old and renames it over, so that a crash or a full disk leaves
// the old file whole. A link is followed, so that a settings file kept elsewhere stays there.
bool WriteWhole(const std::string& path, const std::string& text, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  // A rename replaces a link itself, not what it points to, so the link is resolved first.
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (!ec) target = resolved;
  }
  // A failure here goes unchecked because mkstemp then fails in the same folder and gives the
  // reason.
  fs::create_directories(target.parent_path(), ec);
  // In the target's own folder, since a rename cannot cross file systems. mkstemp fills in the X's
  // in place, so `temp` then holds the real name for the rename and the unlink.
  std::string temp = target.string() + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of nothing counts as an I/O error; otherwise the loop could spin forever.
    if (n <= 0) {
      why = n < 0 ? std::strerror(errno) : std::strerror(EIO);
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file for its owner alone; a settings file is as readable as others.
  if (ok && ::fchmod(fd, 0644) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  // Closed before the rename because some file systems report a failed write only here. An earlier
  // error keeps its own reason.
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

// Without a config folder the path is empty: Load then keeps the defaults and Write does nothing,
// so changes last only in memory.
SettingsFile SettingsFile::For(const Environment& env) {
  const std::string config = ConfigHome(env);
  return SettingsFile(config.empty() ? "" : config + "/bounce/settings.conf");
}

// `problems` must not be empty. Three problems give the first and "2 more lines", two give "1 more
// line".
std::string DescribeProblems(const std::string& path,
                             const std::vector<SettingsProblem>& problems) {
  std::string line = Printable(path) + ": line " + std::to_string(problems.front().line) + ": " +
                     Printable(problems.front().what);
  if (problems.size() == 1) return line + "; its default counts instead";
  return line + ", and " + std::to_string(problems.size() - 1) + " more line" +
         (problems.size() > 2 ? "s" : "") + "; their defaults count instead";
}

void SettingsFile::Load() {
  settings_ = Settings{};
  if (path_.empty()) return;
  std::string text, why;
  switch (ReadText(path_, text, why)) {
    case ReadResult::kMissing:
      firstStart_ = true;
      // No names are needed: with the file missing, Write formats every setting.
      Write({});
      return;
    case ReadResult::kFailed:
      Complain("cannot read the settings " + Printable(path_) + " (" + why +
               "); the defaults count instead");
      // Never written over: it is not ours to replace.
      writeFailed_ = true;
      return;
    case ReadResult::kRead:
      break;
  }
  std::vector<SettingsProblem> problems;
  settings_ = ParseSettings(text, problems);
  if (!problems.empty()) Complain(DescribeProblems(path_, problems));
}

void SettingsFile::Write(const std::vector<SettingName>& names) {
  if (path_.empty() || writeFailed_) return;
  std::string text, why;
  const ReadResult read = ReadText(path_, text, why);
  if (read == ReadResult::kFailed) {
    writeFailed_ = true;
    return;
  }
  // Working from the text as it is now keeps edits made to other lines since Load.
  const std::string updated = read == ReadResult::kMissing ? FormatSettings(settings_)
                                                           : UpdateSettings(text, settings_, names);
  if (read == ReadResult::kRead && updated == text) return;
  if (!WriteWhole(path_, updated, why)) {
    Complain("cannot keep the settings in " + Printable(path_) + ": " + why);
    writeFailed_ = true;
  }
}

void ApplySettings(const Settings& settings, Options& options) {
  options.bindings = settings.bindings;
  options.speed = settings.speed;
  options.volume = settings.volume;
  options.mute = settings.mute;
  options.pauseOnFocusLoss = settings.pauseOnFocusLoss;
  options.fullscreen = settings.fullscreen;
}

Options OptionsOverSettings(const Settings& kept, const std::vector<std::string>& args,
                            const Options& parsed) {
  Options options;
  ApplySettings(kept, options);
  std::string ignored;
  // Runs after ApplySettings so that a flag in `args` replaces the kept value, and a setting
  // without a flag keeps it.
  ParseOptions(args, options, ignored);
  options.dir = parsed.dir;
  options.dirGiven = parsed.dirGiven;
  return options;
}

}  // namespace host
