// The browser front end's half inside WebAssembly: one machine per run, paced by the page's
// animation frames through Asyncify, its pictures scaled to the canvas and its sound handed to
// the page's JavaScript.

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.h"
#include "host/core/bindings.h"
#include "host/core/frame.h"
#include "host/core/frame_diff.h"
#include "host/core/help_text.h"
#include "host/core/key_spacing.h"
#include "host/core/pad_buttons.h"
#include "host/core/pc_keys.h"
#include "host/core/picture_scaler.h"
#include "host/core/player_input.h"
#include "host/core/printable.h"
#include "host/core/run_program.h"
#include "host/core/settings.h"
#include "host/core/speaker_stream.h"
#include "host/core/speed_stretch.h"
#include "host/core/vga_clock.h"
#include "host/core/wall_pacing.h"
#include "host/web/web_replays.h"
#include "platform/dos/file_system.h"
#include "platform/machine.h"

namespace {

using platform::Micros;

// The page's side, in page.js: Module.bounce* callbacks set before the run starts.
// Paused, the page wakes the run only when something may have ended the pause, not every frame.
EM_ASYNC_JS(double, WaitForFrame, (bool paused),
            { return await Module.bounceWaitForFrame(paused); });
// The canvas's pixels and the rectangles of them that changed, as x, y, width, height.
EM_JS(void, ShowPicture,
      (const std::uint32_t* pixels, int width, int height, const int* rects, int count, double atMs,
       bool lit),
      {
        Module.bounceShowPicture(pixels, width, height,
                                 HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count), atMs, lit);
      });
EM_JS(void, PlaySamples, (const float* samples, int count),
      { Module.bouncePlaySamples(HEAPF32.subarray(samples >> 2, (samples >> 2) + count)); });
EM_JS(void, ShowConsole, (const char* text, int length),
      { Module.bounceShowConsole(UTF8ToString(text, length)); });
EM_JS(void, ReportPause, (double atMs), { Module.bounceReportPause(atMs); });
// The bytes the input core sent towards port 60h, for the page's record of them.
EM_JS(void, ReportKeys, (const std::uint8_t* bytes, int count),
      { Module.bounceReportKeys(Array.from(HEAPU8.subarray(bytes, bytes + count))); });
// A byte reaching port 60h at its virtual moment: the run's key record, as --record-keys has it.
EM_JS(void, ReportKeyRecord, (double atMs, int code),
      { Module.bounceReportKeyRecord(atMs, code); });
// The recording's side: each VGA frame as RGBX bytes, the sound at 48 kHz, and its end.
EM_JS(void, RecordFrame, (const std::uint32_t* pixels, int width, int height, double index), {
  Module.bounceRecordFrame(HEAPU8.subarray(pixels, pixels + width * height * 4), width, height,
                           index);
});
EM_JS(void, RecordSound, (const float* samples, int count),
      { Module.bounceRecordSound(HEAPF32.subarray(samples >> 2, (samples >> 2) + count)); });
EM_JS(void, RecordEnded, (double frames, double originUs, double endUs),
      { Module.bounceRecordEnded(frames, originUs, endUs); });
// Replays: a seek's run at full speed hands the page its turn now and then, and says where it
// is; the landing, the take-over and what is found of the run go to the page as they happen.
EM_ASYNC_JS(void, SeekYield, (double atMs, double toMs),
            { await Module.bounceSeekYield(atMs, toMs); });
EM_JS(void, ReportLanded, (double atMs), { Module.bounceReplayLanded(atMs); });
EM_JS(void, ReportTakeOver, (double atMs), { Module.bounceReplayTakenOver(atMs); });
EM_JS(void, ReportNote, (bool differs, const char* text, int length),
      { Module.bounceReplayNote(differs, UTF8ToString(text, length)); });

constexpr Micros kPaceInterval = 1000;
// A seek's run to its moment: few calls of the pacer (the keys are handed over a call ahead,
// and a take-over waits for the landing), and the page's turn this often, each of which costs a
// few milliseconds of the page's drawing.
constexpr Micros kFastInterval = 250000;
constexpr double kFastSliceMs = 100.0;
// Frames are latched for the picture only this close to a seek's moment.
constexpr Micros kLatchAhead = 30000;
// A stall longer than this (a hidden tab, a busy page) is given up rather than caught up, so
// the game slows for a moment instead of racing through a burst of frames.
constexpr Micros kMaxLag = 50000;
// The page must get its turn even when the machine cannot keep up with the clock.
constexpr double kLongestRunMs = 100.0;
constexpr float kAmplitude = 0.25f;
constexpr int kLargestRecording = 4096;
using web::kAgainStatus;
using web::kPowerOffStatus;
constexpr int kWidth = host::kFrameWidth;
constexpr int kHeight = host::kFrameHeight;
constexpr int kPixels = kWidth * kHeight;
constexpr std::uint32_t kOpaque = 0xFF000000u;

platform::MemoryFileSystem g_files;
struct PendingKey {
  std::uint8_t code;
  double atMs;  // the page's clock when the key event happened
};
std::vector<PendingKey> g_pendingKeys;
host::Bindings g_bindings = host::DefaultBindings();  // for the next run
host::PlayerInput g_input;
platform::Machine* g_machine = nullptr;  // the machine of the run in progress
bool g_powerOff = false;
web::PageReplays g_replays;
bool g_again = false;  // a seek: the run starts again from power-on at its next pace
Micros g_pauseAt = 0;  // 0: no pause asked for
bool g_resume = false;
bool g_playerPaused = false;  // the page's Pause, P, the help, a hidden page
// What the player set, as the page keeps it; the bindings in force are g_bindings'.
host::Settings g_settings;
// The canvas's size in device pixels, which the picture is scaled to.
int g_outputWidth = kWidth;
int g_outputHeight = kHeight;

// The page's clock, performance.now()'s milliseconds, in whole microseconds.
std::uint64_t PageMicros(double ms) {
  return ms > 0.0 ? static_cast<std::uint64_t>(ms * 1000.0) : 0;
}

// The page's pixels are bytes R, G, B, A in memory.
std::uint32_t CanvasColour(const std::array<std::uint8_t, 3>& rgb) {
  return std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[2]} << 16 | kOpaque;
}

std::array<std::uint32_t, 256> CanvasColours(const host::Frame& frame) {
  const host::RgbColors rgb = frame.ShownColors();
  std::array<std::uint32_t, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = CanvasColour(rgb[i]);
  return colours;
}

// The picture the page shows: the last frame handed over, scaled by area to the canvas and
// redrawn only where it changed, so that a moving ball costs a few small rectangles.
class Picture {
 public:
  Picture() { Resize(g_outputWidth, g_outputHeight); }

  void Resize(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    scaler_.SetOutput(width_, height_);
    canvas_.assign(static_cast<std::size_t>(width_) * height_, kOpaque);
    whole_ = true;
  }

  void Show(const host::Frame& frame) {
    const std::vector<host::Rect> changed =
        whole_ ? std::vector<host::Rect>{kWhole} : host::ChangedAreas(shown_, frame);
    shown_ = frame;
    Draw(changed);
  }

  void Redraw() { Draw({kWhole}); }

  const host::Frame& Shown() const { return shown_; }

 private:
  static constexpr host::Rect kWhole{0, 0, kWidth, kHeight};

  void Draw(const std::vector<host::Rect>& changed) {
    if (changed.empty()) return;
    whole_ = false;
    const std::array<std::uint32_t, 256> colours = CanvasColours(shown_);
    // The page notes when the first picture appears, after the fade from text mode.
    for (std::size_t i = 0; !lit_ && i < shown_.pixels.size(); ++i) {
      lit_ = colours[shown_.pixels[i]] != kOpaque;
    }
    rects_.clear();
    for (const host::Rect& area : changed) {
      const host::Rect drawn =
          scaler_.Draw(shown_.pixels.data(), colours.data(), area, canvas_.data(), width_);
      if (drawn.Empty()) continue;
      rects_.insert(rects_.end(), {drawn.x, drawn.y, drawn.w, drawn.h});
    }
    ShowPicture(canvas_.data(), width_, height_, rects_.data(), static_cast<int>(rects_.size() / 4),
                static_cast<double>(shown_.at) / 1000.0, lit_);
  }

  host::PictureScaler scaler_{kWidth, kHeight};
  std::vector<std::uint32_t> canvas_;
  int width_ = 0;
  int height_ = 0;
  bool whole_ = true;  // the canvas holds nothing of the frame shown
  host::Frame shown_;
  std::vector<int> rects_;
  bool lit_ = false;
};
std::unique_ptr<Picture> g_picture;

// A pad's buttons as the page gives them, bit n for host::PadButton n, and its left stick's x.
host::PadState PadStateOf(std::uint32_t buttons, double leftX) {
  host::PadState state;
  for (std::size_t b = 0; b < state.buttons.size(); ++b) state.buttons[b] = (buttons >> b) & 1u;
  state.leftX = leftX;
  return state;
}

// The input core's bytes go to the machine with the moment of the event that made them.
void Queue(const std::vector<std::uint8_t>& bytes, double atMs) {
  if (bytes.empty()) return;
  for (const std::uint8_t b : bytes) g_pendingKeys.push_back({b, atMs});
  ReportKeys(bytes.data(), static_cast<int>(bytes.size()));
}

// The page's Record, as exact as --video: one picture per VGA frame, every one of them, scaled
// by area to a size of its own whatever the canvas's, and the speaker at 48 kHz, both from the
// first VGA frame that begins at or after the moment Record was pressed.
class Recording {
 public:
  Recording(int width, int height, Micros from, double hz)
      : width_(width),
        height_(height),
        firstFrame_(host::FramesBegunBefore(from)),
        origin_(host::FrameStart(firstFrame_)),
        sound_(host::kRecordingAmplitude, host::kSoundRate, origin_) {
    scaler_.SetOutput(width_, height_);
    pixels_.assign(static_cast<std::size_t>(width_) * height_, kOpaque);
    if (hz != 0.0) sound_.Change(origin_, hz);
  }

  Micros Origin() const { return origin_; }

  void OnSpeaker(Micros t, double hz) { sound_.Change(t, hz); }

  void OnRetraceStart(Micros t, const platform::Machine& m) {
    if (t < origin_) return;
    SoundUpTo(t);
    host::Frame frame;
    frame.Latch(t, m);
    const std::vector<host::Rect> changed =
        frames_ == 0 ? std::vector<host::Rect>{kWhole} : host::ChangedAreas(last_, frame);
    last_ = std::move(frame);
    if (!changed.empty()) {
      const std::array<std::uint32_t, 256> colours = CanvasColours(last_);
      for (const host::Rect& area : changed) {
        scaler_.Draw(last_.pixels.data(), colours.data(), area, pixels_.data(), width_);
      }
    }
    AddFrame();
  }

  // The end of the recording at virtual time `end`: the sound up to it, and the last picture
  // for every VGA frame begun before it.
  void Stop(Micros end) {
    if (end > origin_) {
      SoundUpTo(end);
      const std::uint64_t frames = host::FramesBegunBefore(end) - firstFrame_;
      while (frames_ < frames) AddFrame();
    }
    RecordEnded(static_cast<double>(frames_), static_cast<double>(origin_),
                static_cast<double>(std::max(end, origin_)));
  }

 private:
  static constexpr host::Rect kWhole{0, 0, kWidth, kHeight};

  void AddFrame() {
    RecordFrame(pixels_.data(), width_, height_, static_cast<double>(frames_));
    ++frames_;
  }

  void SoundUpTo(Micros t) {
    const auto samples = sound_.UpTo(t);
    if (!samples.empty()) RecordSound(samples.data(), static_cast<int>(samples.size()));
  }

  int width_;
  int height_;
  std::uint64_t firstFrame_;
  Micros origin_;
  host::FloatSpeakerStream sound_;
  host::PictureScaler scaler_{kWidth, kHeight};
  std::vector<std::uint32_t> pixels_;
  host::Frame last_;
  std::uint64_t frames_ = 0;
};

class WebFrontEnd : public platform::MachineListener, public platform::Pacer {
 public:
  // `fastUntil`: a seek's moment, up to which the machine runs at full speed, unseen and unheard.
  WebFrontEnd(int sampleRate, Micros fastUntil)
      : sampleRate_(sampleRate), sound_(kAmplitude, sampleRate), fastUntil_(fastUntil) {}

  void OnSpeaker(Micros t, double hz) override {
    hz_ = hz;
    if (Fast()) return;
    sound_.Change(SoundTime(t), hz);
    if (recording_) recording_->OnSpeaker(t, hz);
  }

  void OnRetraceStart(Micros t, const platform::Machine& m) override {
    if (Fast() && t + kLatchAhead < fastUntil_) return;
    // A recording holds every VGA frame, also those the page's display has no time to show.
    if (recording_) recording_->OnRetraceStart(t, m);
    if (paused_) return;
    latched_.Latch(t, m);
    if (g_pauseAt != 0 && t >= g_pauseAt) {
      paused_ = true;
      g_pauseAt = 0;
      g_resume = false;  // a resume asked for before this pause is not for it
    }
  }

  void OnKey(Micros t, std::uint8_t code) override {
    ReportKeyRecord(static_cast<double>(t) / 1000.0, code);
  }

  void OnConsole(Micros, std::string_view text) override {
    ShowConsole(text.data(), static_cast<int>(text.size()));
  }

  void Pace(Micros t, platform::Machine& m) override {
    if (Fast() && FastForward(t, m)) return;
    ApplySpeed(t);
    DeliverKeys(t, m);
    Keep(t, m);
    Schedule(m, t, g_replays.Pace(t, m, t + kPaceInterval));
    if (const auto note = g_replays.TakeNote()) Tell(*note);
  }

  // The pacer's first call: a stop at a replay's end may bring it forward.
  void Begin(platform::Machine& m) {
    const Micros first = Fast() ? std::min(kFastInterval, fastUntil_) : kPaceInterval;
    m.SetPacer(this, first);
    interval_ = first;
    Schedule(m, 0, g_replays.Start(m, first));
  }

  bool Fast() const { return fastUntil_ != 0; }
  // A seek to a later moment while the run goes there at full speed: it goes on, further.
  bool Retarget(Micros to, Micros now) {
    if (!Fast() || to < now) return false;
    fastUntil_ = std::max<Micros>(to, 1);
    return true;
  }

  static void Tell(const web::PageReplays::Note& note) {
    ReportNote(note.differs, note.text.data(), static_cast<int>(note.text.size()));
  }

  // Holds the machine to the page's clock: hands over what is due and waits for frames until the
  // clock is ahead of t.
  void Keep(Micros t, platform::Machine& m) {
    const double wall = emscripten_get_now();
    if (!Paused() && t < target_ && wall - lastYield_ < kLongestRunMs) return;
    Hand(t);
    if (paused_) ReportPause(static_cast<double>(latched_.at) / 1000.0);
    for (;;) {
      const bool waitedPaused = Paused();
      frameAt_ = PageMicros(WaitForFrame(waitedPaused));
      lastYield_ = emscripten_get_now();
      if (g_powerOff) throw platform::PowerOff{kPowerOffStatus};
      if (g_again) throw platform::PowerOff{kAgainStatus};
      ApplySpeed(t);
      DeliverKeys(t, m, waitedPaused);
      if (paused_ && g_resume) {
        paused_ = false;
        g_resume = false;
      }
      if (!started_ || waitedPaused || Paused()) {
        // The clock starts at the first frame, stands still while paused and starts again from
        // the first frame after.
        pacing_.Start(t);
        started_ = true;
        if (Paused()) continue;
      }
      target_ = pacing_.Reached(t);
      if (target_ > t) return;
    }
  }

  // After the program: the display as it was left (black in text mode) and the end of the sound.
  void Finish(const platform::Machine& m) {
    paused_ = false;
    OnRetraceStart(m.Now(), m);
    Hand(m.Now());
  }

  // Gives the recording's first moment.
  Micros StartRecording(int width, int height, Micros now) {
    recording_ = std::make_unique<Recording>(width, height, now, hz_);
    return recording_->Origin();
  }

  void StopRecording(Micros now) {
    if (!recording_) return;
    recording_->Stop(now);
    recording_.reset();
  }

 private:
  // The machine runs a frame behind the page, so a key reaches port 60h at the virtual moment
  // that stands for its event's time, and a tap keeps the length the player gave it. Keys of a
  // pause (`ofPause`: the wait just ended was one) reach it at the moment the run stood at.
  void DeliverKeys(Micros t, platform::Machine& m, bool ofPause = false) {
    if (!g_pendingKeys.empty() && g_replays.CurrentMode() == web::PageReplays::Mode::kWatching) {
      g_replays.PlayerKeys(t, m);
      ReportTakeOver(static_cast<double>(t) / 1000.0);
    }
    for (const PendingKey& key : g_pendingKeys) {
      Micros at = t;
      if (started_ && !ofPause && !Paused()) {
        at = std::max(at, pacing_.VirtualOf(PageMicros(key.atMs)));
      }
      keys_.Send(m, at, key.code);
    }
    g_pendingKeys.clear();
  }

  // Up to a seek's moment the machine runs unpaced, and gives the page its turn now and then
  // (when a later seek may carry it further, or a new one start it again). Gives false once it is
  // there: the picture and the sound go on from that moment.
  bool FastForward(Micros t, platform::Machine& m) {
    if (t < fastUntil_) {
      if (emscripten_get_now() - lastYield_ >= kFastSliceMs) {
        SeekYield(static_cast<double>(t) / 1000.0, static_cast<double>(fastUntil_) / 1000.0);
        lastYield_ = emscripten_get_now();
        if (g_powerOff) throw platform::PowerOff{kPowerOffStatus};
        if (g_again) throw platform::PowerOff{kAgainStatus};
      }
      Schedule(m, t, g_replays.Pace(t, m, std::min(t + kFastInterval, fastUntil_)));
      return true;
    }
    fastUntil_ = 0;
    sound_ = host::FloatSpeakerStream(kAmplitude, sampleRate_, SoundTime(t));
    if (hz_ != 0.0) sound_.Change(SoundTime(t), hz_);
    ReportLanded(static_cast<double>(t) / 1000.0);
    return false;
  }

  // The machine's pacer calls next at `next`, and then as often.
  void Schedule(platform::Machine& m, Micros t, Micros next) {
    if (next - t == interval_) return;
    interval_ = next - t;
    m.SetPacer(this, interval_);
  }

  // Everything up to virtual time t goes to the page: the newest picture and the sound.
  void Hand(Micros t) {
    if (latched_.serial != shown_) {
      shown_ = latched_.serial;
      g_picture->Show(latched_);
    }
    const auto samples = sound_.UpTo(SoundTime(t));
    if (!samples.empty()) PlaySamples(samples.data(), static_cast<int>(samples.size()));
  }

  // A new speed counts from the machine's present on, for the clock and the sound alike.
  void ApplySpeed(Micros t) {
    const int speed = g_settings.speed;
    if (speed == stretch_.Speed()) return;
    pacing_.SetSpeed(t, speed);
    stretch_.SetSpeed(t, speed);
  }

  // Where the speaker's stream hears virtual time t: slower play stretches it, so that tones
  // keep their pitch and last longer.
  Micros SoundTime(Micros t) const {
    const std::int64_t at = stretch_.At(t);
    return at > 0 ? static_cast<Micros>(at) : 0;
  }

  // Held by a test at a retrace start (paused_), or by the player.
  bool Paused() const { return paused_ || g_playerPaused; }

  int sampleRate_;
  host::FloatSpeakerStream sound_;
  Micros fastUntil_;
  Micros interval_ = kPaceInterval;
  host::SpeedStretch stretch_;

  host::Frame latched_;
  std::uint64_t shown_ = 0;

  bool started_ = false;
  bool paused_ = false;
  // The page's clock is that of its animation frames: the one being served stands for now.
  std::uint64_t frameAt_ = 0;
  host::WallPacing pacing_{[this] { return frameAt_; }, kMaxLag};
  double lastYield_ = 0.0;
  Micros target_ = 0;
  host::KeySpacing keys_;
  double hz_ = 0.0;  // the speaker's tone now
  std::unique_ptr<Recording> recording_;
};
WebFrontEnd* g_front = nullptr;  // the front end of the run in progress

// What the last call about replays gave the page: a link, a file, or why not.
std::string g_text;

const char* Refusal(bool done, const std::string& error) {
  static std::string line;
  line = error;
  return done ? nullptr : line.c_str();
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void bounce_put_file(const char* name, const std::uint8_t* bytes,
                                          std::uint32_t size) {
  g_files.Put(name, std::vector<std::uint8_t>(bytes, bytes + size));
}

EMSCRIPTEN_KEEPALIVE void bounce_remove_file(const char* name) { g_files.Remove(name); }

// A key of the keyboard, by its KeyboardEvent.code, went down or came up at the page's atMs.
// Gives -1 for a key a PC keyboard does not have, which the page leaves to the browser, else the
// host key it is (a host::HostKey, 0 for none).
EMSCRIPTEN_KEEPALIVE int bounce_key(const char* code, int down, int alt, double atMs) {
  const host::Key key = host::KeyNamed(code);
  if (!host::IsPcKey(key)) return -1;
  const host::KeyOutcome outcome = g_input.OnKey(key, down != 0, alt != 0);
  Queue(outcome.bytes, atMs);
  return static_cast<int>(outcome.host);
}

// The name the page knows host key `key` by (a host::HostKey), or "" past the last.
EMSCRIPTEN_KEEPALIVE const char* bounce_host_key_name(int key) {
  if (key < 0 || key > UINT8_MAX) return "";
  switch (static_cast<host::HostKey>(key)) {
    case host::HostKey::kNone:
      return "none";
    case host::HostKey::kFullscreen:
      return "fullscreen";
    case host::HostKey::kScreenshot:
      return "screenshot";
    case host::HostKey::kRecord:
      return "record";
    case host::HostKey::kSaveReplay:
      return "save-replay";
    case host::HostKey::kHelp:
      return "help";
    case host::HostKey::kPause:
      return "pause";
    case host::HostKey::kMute:
      return "mute";
    case host::HostKey::kVolumeDown:
      return "volume-down";
    case host::HostKey::kVolumeUp:
      return "volume-up";
    case host::HostKey::kSlower:
      return "slower";
    case host::HostKey::kFaster:
      return "faster";
  }
  return "";
}

// The page lost the focus: it hears no more key releases.
EMSCRIPTEN_KEEPALIVE void bounce_release_keyboard(double atMs) {
  Queue(g_input.ReleaseKeyboard(), atMs);
}

// Pad `pad`'s buttons now, bit n for host::PadButton n, and its left stick's x from -1 to 1.
// Gives the host key it has just pressed, as bounce_key does (Back pauses, unless bound).
EMSCRIPTEN_KEEPALIVE int bounce_pad(int pad, std::uint32_t buttons, double leftX, double atMs) {
  const host::PadState state = PadStateOf(buttons, leftX);
  const host::HostKey key = g_input.PadHostKey(pad, state);
  Queue(g_input.OnPad(pad, state), atMs);
  return static_cast<int>(key);
}

EMSCRIPTEN_KEEPALIVE void bounce_pad_gone(int pad, double atMs) {
  Queue(g_input.PadGone(pad), atMs);
}

// A finger went down on or came up from the touch zone labelled with the key it stands for
// ("ShiftLeft", "Escape", "ShiftRight").
EMSCRIPTEN_KEEPALIVE void bounce_touch(int finger, const char* label, int down, double atMs) {
  const std::string_view name = label;
  host::TouchZone zone = host::TouchZone::kEsc;
  if (name == "ShiftLeft") zone = host::TouchZone::kLeft;
  if (name == "ShiftRight") zone = host::TouchZone::kRight;
  Queue(g_input.OnTouch(finger, zone, down != 0), atMs);
}

// An "ACTION=INPUT,..." binding line for the runs from now on; null when it is taken, else why
// not.
EMSCRIPTEN_KEEPALIVE const char* bounce_bind(const char* line) {
  static std::string error;
  if (!host::ParseBinding(line, g_bindings, error)) return error.c_str();
  return nullptr;
}

// The exact keyboard and the one-switch mode, for the runs from now on.
EMSCRIPTEN_KEEPALIVE void bounce_set_modes(int exact, int oneSwitch) {
  g_bindings.exact = exact != 0;
  g_bindings.oneSwitch = oneSwitch != 0;
}

// Action `action`'s binding line, "left=ShiftLeft,ArrowLeft,...", as the runs from now on have it.
EMSCRIPTEN_KEEPALIVE const char* bounce_binding(int action) {
  static std::string line;
  line = host::FormatBinding(g_bindings, static_cast<host::Action>(action));
  return line.c_str();
}

// The default inputs for every action; the modes stay as they are.
EMSCRIPTEN_KEEPALIVE void bounce_default_bindings() {
  host::Bindings defaults = host::DefaultBindings();
  defaults.exact = g_bindings.exact;
  defaults.oneSwitch = g_bindings.oneSwitch;
  g_bindings = std::move(defaults);
}

// The bindings and modes for the run in progress too. The page lets go of every key, button and
// touch first (bounce_release_keyboard, bounce_pad_gone, bounce_touch), through the old ones.
EMSCRIPTEN_KEEPALIVE void bounce_use_bindings() { g_input = host::PlayerInput(g_bindings); }

// The buttons a pad in that state holds, the stick's two directions included: bit n for
// host::PadButton n, whose name bounce_pad_button_name gives.
EMSCRIPTEN_KEEPALIVE std::uint32_t bounce_pad_held(std::uint32_t buttons, double leftX) {
  const std::array<bool, host::kPadButtons> held = host::PressedButtons(PadStateOf(buttons, leftX));
  std::uint32_t bits = 0;
  for (std::size_t b = 0; b < held.size(); ++b) bits |= held[b] ? 1u << b : 0u;
  return bits;
}

EMSCRIPTEN_KEEPALIVE const char* bounce_pad_button_name(int button) {
  static std::string name;
  name = host::PadButtonName(static_cast<host::PadButton>(button));
  return name.c_str();
}

// The run goes on until its next frame and then unwinds; bounce_run gives kPowerOffStatus.
EMSCRIPTEN_KEEPALIVE void bounce_power_off() { g_powerOff = true; }

// The settings the page's storage kept, in the text host::ParseSettings reads ("" for none):
// the bindings, modes and speed for the runs from now on. Gives what it could not read, a line
// each, or "".
EMSCRIPTEN_KEEPALIVE const char* bounce_load_settings(const char* text) {
  static std::string said;
  std::vector<host::SettingsProblem> problems;
  g_settings = host::ParseSettings(text, problems);
  g_bindings = g_settings.bindings;
  said.clear();
  for (const host::SettingsProblem& problem : problems)
    said += host::Printable(problem.what) + "\n";
  return said.c_str();
}

// The settings now, by the text's names: {"volume":40,"mute":false,...}.
EMSCRIPTEN_KEEPALIVE const char* bounce_settings_json() {
  static std::string json;
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  json = "{\"volume\":" + std::to_string(g_settings.volume) + ",\"mute\":" + flag(g_settings.mute) +
         ",\"speed\":" + std::to_string(g_settings.speed) +
         ",\"pause-on-focus-loss\":" + flag(g_settings.pauseOnFocusLoss) +
         ",\"exact-keys\":" + flag(g_bindings.exact) +
         ",\"one-switch\":" + flag(g_bindings.oneSwitch) + "}";
  return json.c_str();
}

// The player changed a setting on the page, by the text's name: volume (0 to 100), speed (25
// to 100, from the run's next pace on), or mute or pause-on-focus-loss (0 or 1). The modes and
// bindings have functions of their own.
EMSCRIPTEN_KEEPALIVE void bounce_set_setting(const char* name, int value) {
  const std::optional<host::SettingName> setting = host::SettingNamed(name);
  if (!setting) return;
  switch (*setting) {
    case host::SettingName::kVolume:
      g_settings.volume = std::clamp(value, 0, host::kLoudest);
      break;
    case host::SettingName::kSpeed:
      g_settings.speed = std::clamp(value, host::kSlowestSpeed, host::kFastestSpeed);
      break;
    case host::SettingName::kMute:
      g_settings.mute = value != 0;
      break;
    case host::SettingName::kPauseOnFocusLoss:
      g_settings.pauseOnFocusLoss = value != 0;
      break;
    default:
      break;
  }
}

// The text the page keeps: `kept` with the lines of `names` (the text's names, separated by
// commas) set to the settings now, every other line as it was.
EMSCRIPTEN_KEEPALIVE const char* bounce_keep_settings(const char* kept, const char* names) {
  static std::string text;
  host::Settings now = g_settings;
  now.bindings = g_bindings;
  std::vector<host::SettingName> named;
  std::string_view rest = names;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (const auto name = host::SettingNamed(rest.substr(0, comma))) named.push_back(*name);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  text = host::UpdateSettings(kept, now, named);
  return text.c_str();
}

// An input, by the name bindings write it in, as a player reads it ("Left arrow", "pad Start").
EMSCRIPTEN_KEEPALIVE const char* bounce_shown_input(const char* name) {
  static std::string shown;
  const std::optional<host::Input> input = host::InputNamed(name);
  shown = input ? host::ShownInputName(*input) : std::string(name);
  return shown.c_str();
}

// The player's pause, which holds for the runs after too: virtual time stands still from the
// run's next pace until it ends.
EMSCRIPTEN_KEEPALIVE void bounce_set_paused(int paused) { g_playerPaused = paused != 0; }

// Test hooks: hold the clock at the first retrace start at or after a virtual time, and let it
// go again.
EMSCRIPTEN_KEEPALIVE void bounce_pause_at(double ms) {
  g_pauseAt = ms < 0.001 ? 1 : static_cast<Micros>(ms * 1000.0);
}
EMSCRIPTEN_KEEPALIVE void bounce_resume() { g_resume = true; }
EMSCRIPTEN_KEEPALIVE double bounce_now_ms() {
  return g_machine != nullptr ? static_cast<double>(g_machine->Now()) / 1000.0 : 0.0;
}
EMSCRIPTEN_KEEPALIVE int bounce_paddle_x() { return game::PaddleX; }

// Record: a recording of the run from now on at width x height (4:3, even sides, 320 x 240 to
// 4096 x 3072). Gives its first moment in virtual microseconds, or -1 with no run or a bad size.
EMSCRIPTEN_KEEPALIVE double bounce_record_start(int width, int height) {
  if (g_front == nullptr || width * 3 != height * 4 || height % 2 != 0 || width < kWidth ||
      width > kLargestRecording) {
    return -1.0;
  }
  g_front->StopRecording(g_machine->Now());
  return static_cast<double>(g_front->StartRecording(width, height, g_machine->Now()));
}

// The rate of a recording's sound, and of the page's when it cannot ask its sound device.
EMSCRIPTEN_KEEPALIVE int bounce_sound_rate() { return host::kSoundRate; }

// Stop, or the run's end: the recording ends at this moment (Module.bounceRecordEnded).
EMSCRIPTEN_KEEPALIVE void bounce_record_stop() {
  if (g_front != nullptr) g_front->StopRecording(g_machine->Now());
}

// The picture shown, as 320 x 200 RGB triples; for the tests, which compare it with the headless
// screenshots.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* bounce_picture_rgb() {
  static std::array<std::uint8_t, kPixels * 3> rgb;
  if (g_picture) g_picture->Shown().WriteRgb(rgb.data());
  return rgb.data();
}

// The canvas has this many pixels now; the picture is drawn again at once for the new size.
EMSCRIPTEN_KEEPALIVE void bounce_set_output(int width, int height) {
  g_outputWidth = width;
  g_outputHeight = height;
  if (!g_picture) return;
  g_picture->Resize(width, height);
  g_picture->Redraw();
}

// One run of the DOS program; gives its exit code, kPowerOffStatus, or kReplayEndStatus for a
// replay played to its end. A seek starts it again on a fresh machine from power-on.
EMSCRIPTEN_KEEPALIVE int bounce_run(int sampleRate) {
  g_powerOff = false;
  g_pendingKeys.clear();
  // Nothing held in the old run reaches the new one.
  g_input = host::PlayerInput(g_bindings);
  g_picture = std::make_unique<Picture>();
  for (;;) {
    g_again = false;
    // Both hold whole pictures, too large for the stack.
    auto machine = std::make_unique<platform::Machine>(
        platform::MachineConfig{.heapBytes = g_replays.HeapBytes(), .files = &g_files});
    const Micros fastUntil = g_replays.Attach(*machine, g_files);
    auto front = std::make_unique<WebFrontEnd>(sampleRate, fastUntil);
    machine->AddListener(front.get());
    front->Begin(*machine);
    g_machine = machine.get();
    g_front = front.get();
    const int status = host::RunProgram(*machine);
    // Keys pressed while a link's run was made again are not a take-over of the replay it made.
    if (g_replays.CurrentMode() == web::PageReplays::Mode::kChecking) g_pendingKeys.clear();
    const bool again = g_replays.Ended(status, machine->Now()) && !g_powerOff;
    // A recording holds one run at most, and one machine.
    front->StopRecording(machine->Now());
    g_front = nullptr;
    g_machine = nullptr;
    if (const auto note = g_replays.TakeNote()) WebFrontEnd::Tell(*note);
    if (again) continue;
    // Restart switches the page's machine off; nothing of that run is shown any more.
    if (status != kPowerOffStatus) front->Finish(*machine);
    return status;
  }
}

// Replays. Texts come as bytes and a size; a call gives null when it is done, else the line that
// says why not. Each takes effect at the next run, which the page starts after switching off the
// one in progress.
EMSCRIPTEN_KEEPALIVE const char* bounce_open_replay(const char* text, std::uint32_t size) {
  std::string error;
  const bool done = g_replays.OpenFile(std::string_view(text, size), error);
  return Refusal(done, error);
}

EMSCRIPTEN_KEEPALIVE const char* bounce_open_link(const char* text, std::uint32_t size) {
  std::string error;
  const bool done = g_replays.OpenLink(std::string_view(text, size), error);
  return Refusal(done, error);
}

// The runs from now on are the player's own.
EMSCRIPTEN_KEEPALIVE void bounce_close_replay() { g_replays.Close(); }

// The next run plays the replay at full speed to its end, every checkpoint compared.
EMSCRIPTEN_KEEPALIVE void bounce_verify_next() { g_replays.VerifyNext(); }

// How the pictures the replay was made over differ from the page's, or "".
EMSCRIPTEN_KEEPALIVE const char* bounce_replay_pictures() {
  static std::string line;
  line = g_replays.PicturesDiffer(g_files);
  return line.c_str();
}

// The replay is played from `ms` on: the run in progress starts again from power-on, or, while it
// runs at full speed towards an earlier moment, goes on to this one. Without a run, the next one
// starts there.
EMSCRIPTEN_KEEPALIVE void bounce_seek(double ms) {
  const Micros t = ms > 0.0 ? static_cast<Micros>(ms * 1000.0) : 0;
  const bool going = g_replays.SeekTo(t);
  if (!going || g_front == nullptr) return;
  const bool watching = g_replays.CurrentMode() == web::PageReplays::Mode::kWatching;
  if (!(watching && g_front->Retarget(g_replays.Target(), g_machine->Now()))) g_again = true;
}

// What the bar shows: the mode (web::PageReplays::Mode), the moment of the run, the replay's
// length and a seek's moment, in milliseconds, and 1 while the run goes at full speed.
EMSCRIPTEN_KEEPALIVE const double* bounce_replay_state() {
  static double state[5];
  state[0] = static_cast<double>(g_replays.CurrentMode());
  state[1] = g_machine != nullptr ? static_cast<double>(g_machine->Now()) / 1000.0 : -1.0;
  state[2] = static_cast<double>(g_replays.Length()) / 1000.0;
  state[3] = static_cast<double>(g_replays.Target()) / 1000.0;
  state[4] = g_front != nullptr && g_front->Fast() ? 1.0 : 0.0;
  return state;
}

// Share and Save of the run so far, or of the replay watched: 1 with the link or the file in
// bounce_text, 0 with why not there.
EMSCRIPTEN_KEEPALIVE int bounce_share() {
  std::string error;
  const Micros now = g_machine != nullptr ? g_machine->Now() : 0;
  const bool done = g_replays.Share(now, g_text, error);
  if (!done) g_text = error;
  return done ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int bounce_save() {
  std::string error;
  const Micros now = g_machine != nullptr ? g_machine->Now() : 0;
  const bool done = g_replays.Save(now, g_text, error);
  if (!done) g_text = error;
  return done ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* bounce_text() { return g_text.data(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t bounce_text_length() {
  return static_cast<std::uint32_t>(g_text.size());
}

}  // extern "C"
