// The Record button: the canvas and the speaker through the browser's own MediaRecorder, into a
// WebM file that the browser downloads when Stop is pressed.

// The first of these that the browser can write.
const kTypes = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm'];

export function canRecord(canvas) {
  return typeof MediaRecorder === 'function' && typeof canvas.captureStream === 'function';
}

// `speaker` is { context, node }: the AudioWorklet's output joins the recording through a
// MediaStreamAudioDestinationNode, beside the speakers it already plays to.
export class PageRecorder {
  constructor(canvas, speaker, onChange) {
    this.canvas = canvas;
    this.speaker = speaker;
    this.onChange = onChange;
    this.recorder = null;
    this.tap = null;
  }

  get recording() {
    return this.recorder !== null;
  }

  start() {
    // A recording of the speaker's output needs it running through silences too.
    const release = this.speaker.holdAwake();
    const stream = this.canvas.captureStream();
    if (this.speaker.node !== null) {
      this.tap = this.speaker.context.createMediaStreamDestination();
      this.speaker.node.connect(this.tap);
      for (const track of this.tap.stream.getAudioTracks()) stream.addTrack(track);
    }
    const mimeType = kTypes.find((type) => MediaRecorder.isTypeSupported(type)) ?? '';
    const recorder = new MediaRecorder(stream, mimeType === '' ? {} : { mimeType });
    const chunks = [];
    recorder.ondataavailable = (event) => {
      if (event.data.size > 0) chunks.push(event.data);
    };
    recorder.onstop = () => {
      for (const track of stream.getTracks()) track.stop();
      if (this.tap !== null) this.speaker.node.disconnect(this.tap);
      release();
      this.tap = null;
      this.download(new Blob(chunks, { type: 'video/webm' }));
    };
    // Pieces every second, so that a long recording is not one block held to the end.
    recorder.start(1000);
    this.recorder = recorder;
    this.onChange(true);
  }

  stop() {
    if (this.recorder === null) return;
    this.recorder.stop();
    this.recorder = null;
    this.onChange(false);
  }

  download(blob) {
    const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `bounce-${stamp}.webm`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }
}
