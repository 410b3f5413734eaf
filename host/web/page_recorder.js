// The Record button. Where the browser has WebCodecs, the machine hands over every VGA frame at
// the recording's own size and the speaker at the machine's rate (web_main.cpp), and mediabunny (from npm,
// in the site's lib/) encodes and muxes them into an MP4 whose frames are the VGA's, at
// 125875/1796 a second, with its duration. Elsewhere the browser's MediaRecorder captures the
// canvas and the speaker's output as WebM at the display's rate, and the page says so.
// Stop, a Restart or the game's end finishes the file, and the browser downloads it.

// Where the recording's pictures go: 4:3 with even sides, whatever the window's size.
export const kRecordSize = { width: 960, height: 720 };
const kFrameRate = 125875 / 1796;
// Frames handed to the encoder and not yet taken; past this the machine waits for it, so a slow
// encoder slows the game rather than losing frames or filling the memory.
const kMostWaiting = 30;
// The first of these that the browser can write, for the capture without WebCodecs.
const kCaptureTypes = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];

export function hasWebCodecs() {
  return typeof VideoEncoder === 'function' && typeof AudioEncoder === 'function' &&
    typeof VideoFrame === 'function';
}

export function canRecord(canvas) {
  return hasWebCodecs() ||
    (typeof MediaRecorder === 'function' && typeof canvas.captureStream === 'function');
}

function stamp() {
  return new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
}

// Downloads the blob as bounce-DATE-TIME.EXTENSION and gives that name.
export function download(blob, extension) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = `bounce-${stamp()}.${extension}`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  return link.download;
}

// Every VGA frame and the machine's own sound, through WebCodecs into an MP4.
class ExactRecording {
  static async open(width, height, soundRate) {
    const mb = await import('mediabunny');
    const format = new mb.Mp4OutputFormat({ fastStart: 'in-memory' });
    const supported = (wanted, all) => wanted.filter((codec) => all.includes(codec));
    const videoCodec = await mb.getFirstEncodableVideoCodec(
      supported(['avc', 'vp9', 'av1'], format.getSupportedVideoCodecs()), { width, height });
    if (videoCodec === null) throw new Error(`this browser encodes no video codec at ${width} x ${height}`);
    const audioCodec = await mb.getFirstEncodableAudioCodec(
      supported(['aac', 'opus'], format.getSupportedAudioCodecs()),
      { numberOfChannels: 1, sampleRate: soundRate });
    const output = new mb.Output({ format, target: new mb.BufferTarget() });
    const video = new mb.VideoSampleSource({ codec: videoCodec, bitrate: mb.QUALITY_HIGH });
    // The frame rate makes the track's timescale 125875, each frame 1796 long.
    output.addVideoTrack(video, { frameRate: kFrameRate });
    let audio = null;
    if (audioCodec !== null) {
      audio = new mb.AudioSampleSource({ codec: audioCodec, bitrate: 128000 });
      output.addAudioTrack(audio);
    }
    await output.start();
    return new ExactRecording(mb, output, video, audio, soundRate,
      `${videoCodec}${audio ? `, ${audioCodec}` : ''}`);
  }

  constructor(mb, output, video, audio, soundRate, codecs) {
    this.mb = mb;
    this.soundRate = soundRate;
    this.output = output;
    this.video = video;
    this.audio = audio;
    this.codecs = codecs;
    this.samples = 0;
    this.waiting = [];  // the frames' promises, oldest first
    this.work = [];
    this.error = null;
  }

  keep(promise, closeable) {
    const settled = promise.catch((error) => {
      this.error ??= error;
    }).finally(() => closeable.close());
    this.work.push(settled);
    return settled;
  }

  frame(view, width, height, index) {
    if (this.error !== null) return;
    // The frame copies the pixels: the view is over the machine's memory.
    const frame = new VideoFrame(view, {
      format: 'RGBX', codedWidth: width, codedHeight: height,
      timestamp: Math.round((index / kFrameRate) * 1e6),
    });
    const sample = new this.mb.VideoSample(frame, {
      timestamp: index / kFrameRate, duration: 1 / kFrameRate,
    });
    const done = this.keep(this.video.add(sample), sample);
    this.waiting.push(done);
    done.then(() => this.waiting.splice(this.waiting.indexOf(done), 1));
  }

  sound(view) {
    if (this.audio === null || this.error !== null) return;
    const sample = new this.mb.AudioSample({
      data: view.slice(), format: 'f32', numberOfChannels: 1, sampleRate: this.soundRate,
      timestamp: this.samples / this.soundRate,
    });
    this.samples += view.length;
    this.keep(this.audio.add(sample), sample);
  }

  async room() {
    while (this.waiting.length >= kMostWaiting) await this.waiting[0];
  }

  async finish() {
    await Promise.all(this.work);
    if (this.error !== null) {
      await this.output.cancel();
      throw this.error;
    }
    await this.output.finalize();
    return new Blob([this.output.target.buffer], { type: 'video/mp4' });
  }
}

// The canvas and the speaker's output, as the browser captures them.
class CaptureRecording {
  constructor(canvas, speaker) {
    this.speaker = speaker;
    // A recording of the speaker's output needs it running through silences too.
    this.release = speaker.holdAwake();
    this.stream = canvas.captureStream();
    this.tap = null;
    if (speaker.node !== null) {
      this.tap = speaker.context.createMediaStreamDestination();
      speaker.node.connect(this.tap);
      for (const track of this.tap.stream.getAudioTracks()) this.stream.addTrack(track);
    }
    const mimeType = kCaptureTypes.find((type) => MediaRecorder.isTypeSupported(type)) ?? '';
    this.recorder = new MediaRecorder(this.stream, mimeType === '' ? {} : { mimeType });
    this.chunks = [];
    this.recorder.ondataavailable = (event) => {
      if (event.data.size > 0) this.chunks.push(event.data);
    };
    this.stopped = new Promise((resolve) => {
      this.recorder.onstop = resolve;
    });
    // Pieces every second, so that a long recording is not one block held to the end.
    this.recorder.start(1000);
  }

  async finish() {
    this.recorder.stop();
    await this.stopped;
    for (const track of this.stream.getTracks()) track.stop();
    if (this.tap !== null) this.speaker.node.disconnect(this.tap);
    this.release();
    return new Blob(this.chunks, { type: 'video/webm' });
  }
}

// `machine` starts and stops the machine's side: start(width, height) gives the recording's first
// moment in virtual microseconds (negative with no run); stop() makes it call ended();
// soundRate() is the rate of the sound it hands over.
// `onChange(recording)` follows the button's state, `onNote(text)` tells the player.
export class PageRecorder {
  constructor({ canvas, speaker, machine, onChange, onNote, onDone }) {
    Object.assign(this, { canvas, speaker, machine, onChange, onNote, onDone });
    this.exact = null;
    this.capture = null;
    this.busy = false;  // opening or finishing a file
  }

  get recording() {
    return this.exact !== null || this.capture !== null;
  }

  async start() {
    if (this.busy || this.recording) return;
    this.busy = true;
    try {
      if (hasWebCodecs()) {
        const exact =
          await ExactRecording.open(kRecordSize.width, kRecordSize.height, this.machine.soundRate());
        if (this.machine.start(kRecordSize.width, kRecordSize.height) < 0) {
          await exact.output.cancel();
          this.onNote('Nothing to record: the game has ended. Press Restart first.');
          return;
        }
        this.exact = exact;
        this.onNote(`Recording every frame at ${kRecordSize.width} x ${kRecordSize.height} ` +
          `(${exact.codecs}).`);
      } else {
        this.capture = new CaptureRecording(this.canvas, this.speaker);
        this.onNote('This browser has no WebCodecs: the recording is its own capture of the ' +
          'screen as WebM, at the display\'s rate rather than the game\'s.');
      }
      this.onChange(true);
    } catch (error) {
      this.onNote(`Cannot record: ${error.message}`);
    } finally {
      this.busy = false;
    }
  }

  stop() {
    if (this.exact !== null) {
      // The machine ends the recording at this moment, and ended() finishes the file.
      this.machine.stop();
    } else if (this.capture !== null) {
      const capture = this.capture;
      this.capture = null;
      this.finish(capture, 'webm', null);
    }
  }

  // From the machine.
  frame(view, width, height, index) {
    this.exact?.frame(view, width, height, index);
  }

  sound(view) {
    this.exact?.sound(view);
  }

  ended(frames, originUs, endUs) {
    const exact = this.exact;
    if (exact === null) return;
    this.exact = null;
    this.finish(exact, 'mp4', { frames, originUs, endUs, codecs: exact.codecs });
  }

  // Resolves once the encoder has room for more frames.
  room() {
    return this.exact !== null ? this.exact.room() : Promise.resolve();
  }

  async finish(recording, extension, facts) {
    this.busy = true;
    this.onChange(false);
    this.onNote('Finishing the recording…');
    try {
      const name = download(await recording.finish(), extension);
      this.onNote(`Saved ${name}.`);
      this.onDone({ name, ...facts });
    } catch (error) {
      this.onNote(`The recording failed: ${error.message}`);
    } finally {
      this.busy = false;
    }
  }
}
