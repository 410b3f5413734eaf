#include <sched.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ffmpeg_build.h"
#include "host/session/report.h"
#include "host/video/avio_file.h"
#include "host/video/ffmpeg_module.h"
#include "host/video/mp4_index.h"
#include "host/video/video_writer.h"
#include "host/video/yuv_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace host::video {

namespace {

constexpr AVRational kFrameTime{static_cast<int>(kFramesPerSecondDen),
                                static_cast<int>(kFramesPerSecondNum)};
constexpr AVRational kFrameRate{static_cast<int>(kFramesPerSecondNum),
                                static_cast<int>(kFramesPerSecondDen)};
constexpr AVRational kSampleTime{1, kSoundRate};

std::string Describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The encoder's threads: as many as it can use at this size, and at most the cores this process
// may run on less one, which the game and the window keep. More than that costs time here:
// x264's frame threads wait on each other beyond about one for each 384 x 256 pixels (at
// 960 x 720, 8 threads encode 10 s of play in 1.2 s, 14 in 1.8 s), and libvpx's work comes in
// tile columns of at least 256 pixels, of which two threads each keep up (at 960 x 720, 4
// threads take 2.2 s, 14 take 3.9 s, one 2.9 s).
int EncoderThreads(VideoFormat format, VideoSize size) {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int count = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  int useful = 1;
  if (format == VideoFormat::kMp4) {
    constexpr int kPixelsPerThread = 384 * 256;
    useful = (size.width * size.height + kPixelsPerThread - 1) / kPixelsPerThread;
  } else {
    int tiles = 1;
    while (tiles * 2 * 256 <= size.width) tiles *= 2;
    useful = 2 * tiles;
  }
  return std::max(1, std::min(useful, count - 1));
}

struct Codecs {
  const char* muxer;
  const char* video;
  const char* audio;
};

Codecs CodecsFor(VideoFormat format) {
  switch (format) {
    case VideoFormat::kWebm:
      return {"webm", "libvpx-vp9", "libopus"};
    case VideoFormat::kMkv:
      return {"matroska", "ffv1", "flac"};
    case VideoFormat::kMp4:
    case VideoFormat::kGif:
      break;
  }
  return {"mp4", "libx264", "aac"};
}

struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// Options for an encoder or the muxer; what is left after the open was not taken.
class Settings {
 public:
  void Set(const char* key, const char* value) { av_dict_set(&dict_, key, value, 0); }
  AVDictionary** Get() { return &dict_; }
  ~Settings() { av_dict_free(&dict_); }

 private:
  AVDictionary* dict_ = nullptr;
};

class FfmpegWriter : public VideoWriter {
 public:
  FfmpegWriter(std::unique_ptr<OutputFile> file, const VideoSettings& settings)
      : file_(std::move(file)), io_(*file_), settings_(settings) {}
  ~FfmpegWriter() override;

  bool Open(std::string& error);
  void AddFrame(const Frame& frame) override;
  void AddSound(const std::int16_t* samples, std::size_t count) override;
  bool Finish() override;

 private:
  bool OpenVideo(const AVCodec* codec);
  bool OpenAudio(const AVCodec* codec);
  void FillPicture(const Frame& frame);
  void SendAudio(std::size_t count);
  // Hands a frame (null: the end) to the encoder and writes out every packet it gives back.
  void Encode(AVCodecContext* context, AVStream* stream, AVFrame* frame);
  // The first failure, said once in one line; everything after it is dropped.
  void Fail(const std::string& what, int code);
  bool Failed() const { return file_->Failed(); }
  bool Lossless() const { return settings_.format == VideoFormat::kMkv; }

  std::unique_ptr<OutputFile> file_;
  AvioFile io_;
  VideoSettings settings_;
  AVFormatContext* format_ = nullptr;
  bool headerWritten_ = false;
  std::unique_ptr<AVCodecContext, ContextFree> video_;
  std::unique_ptr<AVCodecContext, ContextFree> audio_;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  std::unique_ptr<AVFrame, FrameFree> picture_;
  std::unique_ptr<AVFrame, FrameFree> sound_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<YuvPicture> yuv_;
  std::int64_t frames_ = 0;
  std::vector<std::int16_t> pending_;
  std::int64_t samplesSent_ = 0;
  bool finished_ = false;
  // Until the encoders have started, a failure is the reason the recording is refused.
  bool setup_ = true;
  std::string setupError_;
};

FfmpegWriter::~FfmpegWriter() {
  if (format_ != nullptr) {
    // The context belongs to io_.
    format_->pb = nullptr;
    avformat_free_context(format_);
  }
}

void FfmpegWriter::Fail(const std::string& what, int code) {
  std::string message = what;
  if (code < 0) message += (what.empty() ? "" : ": ") + Describe(code);
  if (!setup_) {
    file_->Fail(message);
  } else if (setupError_.empty()) {
    setupError_ = message;
  }
}

bool FfmpegWriter::OpenVideo(const AVCodec* codec) {
  video_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* v = video_.get();
  v->width = settings_.size.width;
  v->height = settings_.size.height;
  v->time_base = kFrameTime;
  v->framerate = kFrameRate;
  Settings options;
  if (Lossless()) {
    // The VGA's 320 x 200 pixels are 5/6 as wide as tall on a 4:3 monitor.
    v->sample_aspect_ratio = {5, 6};
    v->pix_fmt = AV_PIX_FMT_BGR0;
    v->gop_size = 1;
    v->level = 3;
    options.Set("slicecrc", "1");
    options.Set("context", "1");
  } else {
    v->sample_aspect_ratio = {1, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    // A key frame every four seconds or so: the pictures hardly change between them.
    v->gop_size = 280;
    if (settings_.format == VideoFormat::kMp4) {
      options.Set("preset", "veryfast");
      options.Set("crf", "18");
    } else {
      v->bit_rate = 0;
      options.Set("crf", "30");
      options.Set("deadline", "realtime");
      options.Set("cpu-used", "8");
      options.Set("row-mt", "1");
    }
    v->thread_count = EncoderThreads(settings_.format, settings_.size);
  }
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(v, codec, options.Get());
  if (rc < 0) {
    Fail(std::string("cannot start the ") + codec->name + " encoder", rc);
    return false;
  }
  videoStream_ = avformat_new_stream(format_, nullptr);
  if (videoStream_ == nullptr ||
      (rc = avcodec_parameters_from_context(videoStream_->codecpar, v)) < 0) {
    Fail("cannot add the picture", rc);
    return false;
  }
  videoStream_->time_base = kFrameTime;
  videoStream_->avg_frame_rate = kFrameRate;
  videoStream_->r_frame_rate = kFrameRate;
  videoStream_->sample_aspect_ratio = v->sample_aspect_ratio;

  picture_.reset(av_frame_alloc());
  picture_->format = v->pix_fmt;
  picture_->width = v->width;
  picture_->height = v->height;
  if ((rc = av_frame_get_buffer(picture_.get(), 0)) < 0) {
    Fail("out of memory", rc);
    return false;
  }
  if (!Lossless()) yuv_ = std::make_unique<YuvPicture>(settings_.size);
  return true;
}

bool FfmpegWriter::OpenAudio(const AVCodec* codec) {
  audio_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* a = audio_.get();
  a->sample_rate = kSoundRate;
  av_channel_layout_default(&a->ch_layout, 1);
  a->time_base = kSampleTime;
  // The encoder's own sample format: planar float for AAC, 16 bits for FLAC and Opus.
  a->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
       ++f) {
    if (*f == AV_SAMPLE_FMT_S16) a->sample_fmt = *f;
  }
  if (!Lossless()) a->bit_rate = 96000;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(a, codec, nullptr);
  if (rc < 0) {
    Fail(std::string("cannot start the ") + codec->name + " encoder", rc);
    return false;
  }
  audioStream_ = avformat_new_stream(format_, nullptr);
  if (audioStream_ == nullptr ||
      (rc = avcodec_parameters_from_context(audioStream_->codecpar, a)) < 0) {
    Fail("cannot add the sound", rc);
    return false;
  }
  audioStream_->time_base = kSampleTime;
  sound_.reset(av_frame_alloc());
  return true;
}

bool FfmpegWriter::Open(std::string& error) {
  const Codecs codecs = CodecsFor(settings_.format);
  int rc = avformat_alloc_output_context2(&format_, nullptr, codecs.muxer, file_->Path().c_str());
  const AVCodec* videoCodec = avcodec_find_encoder_by_name(codecs.video);
  const AVCodec* audioCodec = avcodec_find_encoder_by_name(codecs.audio);
  packet_.reset(av_packet_alloc());
  if (rc < 0 || videoCodec == nullptr || audioCodec == nullptr) {
    Fail(std::string("this FFmpeg cannot write ") + codecs.video + " with " + codecs.audio, rc);
  } else if (OpenVideo(videoCodec) && OpenAudio(audioCodec)) {
    format_->pb = io_.Context();
    if (format_->pb == nullptr) {
      Fail("out of memory", AVERROR(ENOMEM));
    } else {
      setup_ = false;
      Settings options;
      if (settings_.format == VideoFormat::kMp4) {
        // Fragments of about a second, each on the disk once it is whole, so that a file cut
        // short by a kill or a full disk plays up to its last second or so; the moov waits for
        // the first fragment, which knows the encoders' delays for the edit lists. Finish puts
        // one index in front.
        options.Set("movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof");
        options.Set("frag_duration", "1000000");
        format_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
      }
      // A header that cannot be written is a write that failed, said at once and counted at
      // the end as every other; only encoders that cannot start are refused before the run.
      if ((rc = avformat_write_header(format_, options.Get())) < 0) {
        Fail("", rc);
      } else {
        headerWritten_ = true;
      }
      return true;
    }
  }
  error = file_->Option() + " " + Printable(file_->Path()) + ": " + setupError_;
  return false;
}

void FfmpegWriter::FillPicture(const Frame& frame) {
  AVFrame* p = picture_.get();
  if (Lossless()) {
    const RgbColors rgb = frame.ShownColors();
    for (int y = 0; y < p->height; ++y) {
      std::uint8_t* row = p->data[0] + static_cast<std::ptrdiff_t>(y) * p->linesize[0];
      const std::uint8_t* src = frame.pixels.data() + y * p->width;
      for (int x = 0; x < p->width; ++x) {
        const auto& c = rgb[src[x]];
        row[4 * x + 0] = c[2];
        row[4 * x + 1] = c[1];
        row[4 * x + 2] = c[0];
        row[4 * x + 3] = 0;
      }
    }
    return;
  }
  yuv_->Draw(frame);
  const std::uint8_t* planes[3] = {yuv_->Luma(), yuv_->Cb(), yuv_->Cr()};
  for (int i = 0; i < 3; ++i) {
    const int width = i == 0 ? p->width : p->width / 2;
    const int height = i == 0 ? p->height : p->height / 2;
    for (int y = 0; y < height; ++y) {
      std::memcpy(p->data[i] + static_cast<std::ptrdiff_t>(y) * p->linesize[i],
                  planes[i] + static_cast<std::ptrdiff_t>(y) * width, width);
    }
  }
}

void FfmpegWriter::AddFrame(const Frame& frame) {
  if (Failed() || finished_) return;
  // The encoder may still hold the frame before: then this one gets a buffer of its own.
  const int rc = av_frame_make_writable(picture_.get());
  if (rc < 0) return Fail("out of memory", rc);
  FillPicture(frame);
  picture_->pts = frames_++;
  Encode(video_.get(), videoStream_, picture_.get());
}

void FfmpegWriter::AddSound(const std::int16_t* samples, std::size_t count) {
  if (Failed() || finished_) return;
  pending_.insert(pending_.end(), samples, samples + count);
  const auto frameSize = static_cast<std::size_t>(audio_->frame_size);
  std::size_t sent = 0;
  while (!Failed() && pending_.size() - sent >= frameSize) {
    SendAudio(sent);
    sent += frameSize;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void FfmpegWriter::SendAudio(std::size_t from) {
  const int count = std::min(audio_->frame_size, static_cast<int>(pending_.size() - from));
  AVFrame* f = sound_.get();
  av_frame_unref(f);
  f->nb_samples = count;
  f->format = audio_->sample_fmt;
  f->sample_rate = kSoundRate;
  int rc = av_channel_layout_copy(&f->ch_layout, &audio_->ch_layout);
  if (rc >= 0) rc = av_frame_get_buffer(f, 0);
  if (rc < 0) return Fail("out of memory", rc);
  const std::int16_t* src = pending_.data() + from;
  if (audio_->sample_fmt == AV_SAMPLE_FMT_S16) {
    std::memcpy(f->data[0], src, static_cast<std::size_t>(count) * sizeof(std::int16_t));
  } else {
    auto* out = reinterpret_cast<float*>(f->data[0]);
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(src[i]) / 32768.0f;
  }
  f->pts = samplesSent_;
  samplesSent_ += count;
  Encode(audio_.get(), audioStream_, f);
}

void FfmpegWriter::Encode(AVCodecContext* context, AVStream* stream, AVFrame* frame) {
  int rc = avcodec_send_frame(context, frame);
  if (rc < 0) return Fail("the encoder failed", rc);
  AVPacket* pkt = packet_.get();
  while ((rc = avcodec_receive_packet(context, pkt)) >= 0) {
    // Every picture stands for one VGA frame.
    if (context == video_.get() && pkt->duration == 0) pkt->duration = 1;
    // Matroska counts Opus's priming samples into the block times and names them in the
    // track's codec delay, which players skip; FFmpeg 5.1 would otherwise shift every stream
    // to make the first, negative, time zero and so move the picture.
    if (context == audio_.get() && settings_.format == VideoFormat::kWebm) {
      pkt->pts += context->initial_padding;
      pkt->dts += context->initial_padding;
    }
    av_packet_rescale_ts(pkt, context->time_base, stream->time_base);
    pkt->stream_index = stream->index;
    rc = av_interleaved_write_frame(format_, pkt);
    if (rc < 0) return Fail("", rc);
  }
  if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) Fail("the encoder failed", rc);
}

bool FfmpegWriter::Finish() {
  if (!finished_ && headerWritten_) {
    if (!Failed() && !pending_.empty()) SendAudio(0);
    pending_.clear();
    if (!Failed()) Encode(video_.get(), videoStream_, nullptr);
    if (!Failed()) Encode(audio_.get(), audioStream_, nullptr);
    // The index is written even after a failure, so that what reached the disk stays playable.
    int rc = av_write_trailer(format_);
    if (rc < 0) Fail("", rc);
    avio_flush(format_->pb);
    if (format_->pb->error < 0) Fail("", format_->pb->error);
  }
  const bool fragmented = !finished_ && headerWritten_ && settings_.format == VideoFormat::kMp4;
  finished_ = true;
  // The fragmented file is whole and on the disk before it is written again.
  if (!file_->Close()) return false;
  if (!fragmented || !file_->Seekable() || !std::filesystem::is_regular_file(file_->Path())) {
    // A pipe or a device keeps the fragments: they play as they come.
    return true;
  }
  std::string why;
  if (!PutIndexInFront(file_->Path(), *format_, why)) {
    file_->Fail("cannot put the index in front (" + why + "); it plays as it is, in fragments");
    return false;
  }
  return true;
}

std::unique_ptr<VideoWriter> OpenEncoders(std::unique_ptr<OutputFile> file,
                                          const VideoSettings& settings, std::string& error) {
  // What goes wrong comes back as errors and is said in one line; the libraries keep quiet.
  av_log_set_level(AV_LOG_QUIET);
  auto writer = std::make_unique<FfmpegWriter>(std::move(file), settings);
  if (!writer->Open(error)) return nullptr;
  return writer;
}

constexpr FfmpegModule kModule{BOUNCE_FFMPEG_BUILD, &OpenEncoders};

}  // namespace

}  // namespace host::video

// The module's one exported symbol; the version script hides every other.
extern "C" __attribute__((visibility("default"))) const host::video::FfmpegModule*
bounce_ffmpeg_module() {
  return &host::video::kModule;
}
