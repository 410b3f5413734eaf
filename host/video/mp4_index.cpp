#include "host/video/mp4_index.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
}

namespace host::video {

namespace {

std::string Describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// The two files, closed and the new one removed unless it was put in place.
class Remux {
 public:
  ~Remux() {
    avformat_close_input(&in_);
    if (out_ != nullptr) {
      avio_closep(&out_->pb);
      avformat_free_context(out_);
    }
    av_packet_free(&packet_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool Run(const std::string& path, const AVFormatContext& written, std::string& error) {
    // Beside the file itself, not a link to it, so that the rename stays on one file system
    // and replaces the file rather than the link.
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) return Fail(error, ec.message());
    if (!MakeTemp(target, error)) return false;
    // "file:" so that no name is taken for another protocol.
    int rc = avformat_open_input(&in_, ("file:" + target.string()).c_str(), nullptr, nullptr);
    if (rc >= 0) rc = avformat_find_stream_info(in_, nullptr);
    if (rc < 0) return Fail(error, Describe(rc));
    if (in_->nb_streams != written.nb_streams) return Fail(error, "a stream is missing");
    rc = avformat_alloc_output_context2(&out_, nullptr, "mp4", ("file:" + temp_).c_str());
    if (rc < 0) return Fail(error, Describe(rc));
    for (unsigned i = 0; i < written.nb_streams; ++i) {
      const AVStream* from = written.streams[i];
      AVStream* to = avformat_new_stream(out_, nullptr);
      // The parameters as the file holds them: its packets are in MP4's own form now (H.264's
      // NAL units by length, not by start code), which the extradata must say.
      if (to == nullptr ||
          (rc = avcodec_parameters_copy(to->codecpar, in_->streams[i]->codecpar)) < 0) {
        return Fail(error, Describe(rc < 0 ? rc : AVERROR(ENOMEM)));
      }
      to->codecpar->codec_tag = 0;
      to->time_base = from->time_base;
      to->avg_frame_rate = from->avg_frame_rate;
      to->r_frame_rate = from->r_frame_rate;
      to->sample_aspect_ratio = from->sample_aspect_ratio;
    }
    if ((rc = avio_open(&out_->pb, ("file:" + temp_).c_str(), AVIO_FLAG_WRITE)) < 0) {
      return Fail(error, Describe(rc));
    }
    AVDictionary* options = nullptr;
    // faststart moves the index to the front once the packets are written, as a browser needs
    // to play the file while it is still coming.
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(out_, &options);
    av_dict_free(&options);
    if (rc < 0) return Fail(error, Describe(rc));
    packet_ = av_packet_alloc();
    if (packet_ == nullptr) return Fail(error, Describe(AVERROR(ENOMEM)));
    while ((rc = av_read_frame(in_, packet_)) >= 0) {
      const AVStream* from = in_->streams[packet_->stream_index];
      av_packet_rescale_ts(packet_, from->time_base,
                           out_->streams[packet_->stream_index]->time_base);
      packet_->pos = -1;
      if ((rc = av_interleaved_write_frame(out_, packet_)) < 0) return Fail(error, Describe(rc));
    }
    if (rc != AVERROR_EOF) return Fail(error, Describe(rc));
    if ((rc = av_write_trailer(out_)) < 0) return Fail(error, Describe(rc));
    if ((rc = avio_closep(&out_->pb)) < 0) return Fail(error, Describe(rc));
    // On the disk before it takes the old file's place.
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
      const int code = errno;
      if (fd >= 0) ::close(fd);
      return Fail(error, std::strerror(code));
    }
    ::close(fd);
    if (::rename(temp_.c_str(), target.c_str()) != 0) return Fail(error, std::strerror(errno));
    temp_.clear();
    return true;
  }

 private:
  static bool Fail(std::string& error, const std::string& why) {
    error = why;
    return false;
  }

  // A name of its own beside the file, with the file's permissions.
  bool MakeTemp(const std::filesystem::path& target, std::string& error) {
    std::string name = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Fail(error, std::strerror(errno));
    temp_ = name;
    struct stat st {};
    const bool ok = ::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
    const int code = errno;
    ::close(fd);
    return ok || Fail(error, std::strerror(code));
  }

  AVFormatContext* in_ = nullptr;
  AVFormatContext* out_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::string temp_;
};

}  // namespace

bool PutIndexInFront(const std::string& path, const AVFormatContext& written, std::string& error) {
  return Remux().Run(path, written, error);
}

}  // namespace host::video
