// What the player sets while playing, apart from the game: pause, sound, speed and help, and the notices
// over the picture that tell of each change. It keeps the state; the page acts on the machine,
// the speaker and the settings through the callbacks it is given.

export const kLoudest = 100;
export const kVolumeStep = 10;
export const kSlowest = 25;
export const kFastest = 100;
export const kSpeedStep = 25;
export const kNoticeMs = 2000;
export const kHintMs = 6000;

export class PlayControls {
  // `settings` holds volume, mute, speed and pauseWhenHidden, and is changed in place; `overlay`
  // shows the boards (overlay.js); `setPaused(paused)` holds or frees the machine's clock;
  // `setSound(settings)` sets the speaker and `setSpeed(percent)` the machine's pace;
  // `save(changes)` keeps settings; `helpContent()` makes the help's element, and `howToGoOn()`
  // the line under "Paused"; `onChange()` follows every change, for the page's controls.
  constructor({
    settings, overlay, setPaused, setSound, setSpeed, save, helpContent, howToGoOn, onChange,
  }) {
    Object.assign(this, {
      settings, overlay, setPaused, setSound, setSpeed, save, helpContent, howToGoOn,
    });
    this.onChange = onChange ?? (() => {});
    this.playerPaused = false;
    this.hiddenPaused = false;
    this.help = false;
    this.machinePaused = false;
  }

  get paused() {
    return this.playerPaused || this.hiddenPaused || this.help;
  }

  // A key the page keeps, by its name (web_main.cpp's bounce_host_key_name); whether it was one
  // of these controls'.
  hostKey(key) {
    switch (key) {
      case 'help':
        this.toggleHelp();
        return true;
      case 'pause':
        this.togglePause();
        return true;
      case 'mute':
        this.setMute(!this.settings.mute);
        return true;
      case 'volume-down':
        this.setVolume(this.settings.volume - kVolumeStep);
        return true;
      case 'volume-up':
        this.setVolume(this.settings.volume + kVolumeStep);
        return true;
      case 'slower':
        this.changeSpeed(this.settings.speed - kSpeedStep);
        return true;
      case 'faster':
        this.changeSpeed(this.settings.speed + kSpeedStep);
        return true;
      default:
        return false;
    }
  }

  // P, Pause, a pad's Back and the Pause button: any pause ends with what makes one, the help's
  // too.
  togglePause() {
    if (this.paused) {
      this.endPause();
      return;
    }
    this.playerPaused = true;
    this.update();
  }

  // Every pause ends, the help's too.
  endPause() {
    this.playerPaused = false;
    this.hiddenPaused = false;
    this.help = false;
    this.update();
  }

  // The page was hidden: a pause, when the settings ask for one. It ends as any other pause, by
  // the player, who may not be looking when the page is shown again.
  pageHidden() {
    if (!this.settings.pauseWhenHidden || this.hiddenPaused) return;
    this.hiddenPaused = true;
    this.update();
  }

  toggleHelp() {
    this.help = !this.help;
    // The help says more than the hint.
    if (this.help) this.overlay.hideHint();
    this.update();
  }

  closeHelp() {
    if (!this.help) return;
    this.help = false;
    this.update();
  }

  setMute(mute) {
    this.settings.mute = mute;
    this.save({ mute });
    this.setSound(this.settings);
    this.overlay.showNotice(mute ? 'Sound off' : `Sound on, volume ${this.settings.volume}`,
      kNoticeMs);
    this.update();
  }

  setVolume(volume) {
    const level = Math.min(kLoudest, Math.max(0, Math.round(volume)));
    this.settings.volume = level;
    // Asking for a volume is asking to hear it.
    const changes = { volume: level };
    if (this.settings.mute) {
      this.settings.mute = false;
      changes.mute = false;
    }
    this.save(changes);
    this.setSound(this.settings);
    this.overlay.showNotice(`Volume ${level}`, kNoticeMs);
    this.update();
  }

  // A speed from 25% to 100% of the PC's.
  changeSpeed(percent) {
    const speed = Math.min(kFastest, Math.max(kSlowest, Math.round(percent)));
    this.settings.speed = speed;
    this.save({ speed });
    this.setSpeed(speed);
    this.overlay.showNotice(`Speed ${speed}%`, kNoticeMs);
    this.update();
  }

  showHint(text) {
    this.overlay.showHint(text, kHintMs);
  }

  // The settings changed elsewhere (the settings form): the help and the pause's line say so.
  settingsChanged() {
    this.update();
  }

  update() {
    this.overlay.showHelp(this.help ? this.helpContent() : null);
    // The help says it all while it is up.
    this.overlay.showPause(this.paused && !this.help ? this.howToGoOn() : null);
    if (this.paused !== this.machinePaused) {
      this.machinePaused = this.paused;
      this.setPaused(this.paused);
    }
    this.onChange();
  }
}
