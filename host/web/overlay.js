// What the page shows over the picture: a notice at the top (the new volume), the first start's
// hint, "Paused" in the middle and the help. They are elements laid over the canvas, never drawn
// into it, so that no recording, screenshot or picture the tests read holds any of them.

export class Overlay {
  // `root` is the element over the canvas that holds the boards (index.html's #overlay).
  constructor(root, { later = (f, ms) => setTimeout(f, ms), cancel = (id) => clearTimeout(id) } = {}) {
    this.notice = root.querySelector('.notice');
    this.hint = root.querySelector('.hint');
    this.pause = root.querySelector('.pause');
    this.help = root.querySelector('.help');
    this.timers = new Map();
    this.later = later;
    this.cancel = cancel;
  }

  // A line at the top for `ms`, in place of the one before.
  showNotice(text, ms) {
    this.showFor(this.notice, text, ms);
  }

  showHint(text, ms) {
    this.showFor(this.hint, text, ms);
  }

  hideHint() {
    this.hideBoard(this.hint);
  }

  // "Paused" and how to go on, or nothing.
  showPause(howToGoOn) {
    const shown = howToGoOn !== null;
    if (shown) this.pause.querySelector('.how').textContent = howToGoOn;
    this.pause.hidden = !shown;
  }

  // The help's content (an element), or null to close it.
  showHelp(content) {
    const body = this.help.querySelector('.body');
    if (content === null) {
      this.help.hidden = true;
      body.replaceChildren();
      return;
    }
    body.replaceChildren(content);
    this.help.hidden = false;
  }

  get helpShown() {
    return !this.help.hidden;
  }

  showFor(board, text, ms) {
    board.textContent = text;
    board.hidden = false;
    this.cancel(this.timers.get(board));
    this.timers.set(board, this.later(() => this.hideBoard(board), ms));
  }

  hideBoard(board) {
    this.cancel(this.timers.get(board));
    this.timers.delete(board);
    board.hidden = true;
    board.textContent = '';
  }
}
