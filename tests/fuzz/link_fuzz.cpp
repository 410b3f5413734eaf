// libFuzzer target over the page's link parser. The input is tried as a link's text, and as the
// bytes inside a true envelope (version, length, sum), which the sum would otherwise keep the
// fuzzer out of. A refusal is a normal outcome when it is one line; a link that is taken holds its
// keys in order within its end and 24 hours, and writes back as the very same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/hash64.h"
#include "host/core/replay.h"
#include "host/core/replay_link.h"

namespace {

void Check(std::string_view text) {
  host::ReplayLink link;
  std::string error;
  if (!host::ParseLink(text, link, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return;
  }
  for (std::size_t i = 0; i < link.keys.size(); ++i) {
    if (link.keys[i].at > link.end.at || (i > 0 && link.keys[i].at < link.keys[i - 1].at)) {
      __builtin_trap();
    }
  }
  if (link.end.at > host::kMaxReplayLength || link.pictures.size() != 2) __builtin_trap();
  if (host::FormatLink(link) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<std::uint8_t> bytes{1};
  std::size_t length = size;
  do {
    bytes.push_back(static_cast<std::uint8_t>((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
    length >>= 7;
  } while (length != 0);
  const std::uint64_t sum = host::Hash64(data, size);
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(sum >> 8 * i));
  bytes.insert(bytes.end(), data, data + size);
  Check(host::Base64Url(bytes));
  return 0;
}
