// libFuzzer target over the replay parser: the input is the file. A refusal is a normal outcome
// when it is one line; a replay that is taken must write back as a file that reads as the same
// replay. The sum on a replay's last line would keep the fuzzer out of every other line, so each
// input is also tried with a true sum in place of its last line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/core/hash64.h"
#include "host/core/replay.h"

namespace {

void Check(std::string_view text) {
  host::Replay replay;
  std::string error;
  if (!host::ParseReplay(text, replay, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return;
  }
  if (replay.checkpoints.empty() || replay.checkpoints.back().at != replay.end.at) __builtin_trap();
  const std::string written = host::FormatReplay(replay);
  host::Replay again;
  if (!host::ParseReplay(written, again, error)) __builtin_trap();
  if (host::FormatReplay(again) != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text);
  std::string_view body = text;
  while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
  const auto last = body.rfind('\n');
  body = last == std::string_view::npos ? std::string_view() : body.substr(0, last + 1);
  char sum[32];
  std::snprintf(sum, sizeof sum, "# sum %016llx\n",
                static_cast<unsigned long long>(host::Hash64(body.data(), body.size())));
  Check(std::string(body) + sum);
  return 0;
}
