// The help over the picture: what plays the game as the bindings have it now, on the keyboard,
// the touch screen and a gamepad, the page's own keys, and the settings in force.

const kActionRows = [
  ['left', 'Left', 'the paddle moves left (held)'],
  ['right', 'Right', 'the paddle moves right (held)'],
  ['switch', 'Switch', 'the paddle moves while held; each press goes the other way'],
  ['esc', 'Esc', 'the colours fade out and the game ends'],
];
// What the exact keyboard holds each action with: the PC's own keys.
const kExactKeys = { left: 'Left Shift', right: 'Right Shift', esc: 'Esc' };

function element(tag, text = null, className = null) {
  const e = document.createElement(tag);
  if (text !== null) e.textContent = text;
  if (className !== null) e.className = className;
  return e;
}

function row(cells, header = false) {
  const tr = element('tr');
  cells.forEach((text, i) => {
    const cell = element(header || i === 0 ? 'th' : 'td', text);
    if (!header && i === 0) cell.scope = 'row';
    if (header) cell.scope = 'col';
    tr.append(cell);
  });
  return tr;
}

function list(names) {
  return names.length > 0 ? names.join(', ') : 'nothing';
}

// The inputs of one action by kind, as the player reads their names. `inputs` are the names
// bindings write (ArrowLeft, pad:DpadLeft, touch:Left).
export function inputsByKind(inputs, shown) {
  const kinds = { key: [], pad: [], touch: [] };
  for (const name of inputs) {
    const kind = name.startsWith('pad:') ? 'pad' : name.startsWith('touch:') ? 'touch' : 'key';
    // The column names the kind already.
    kinds[kind].push(shown(name).replace(/^(pad|touch) /, ''));
  }
  return kinds;
}

// The help's content. `state`: bindings (action name to its inputs' names), exact, oneSwitch,
// volume, mute, speed, pauseWhenHidden, touch (the page shows its touch keys). `shown(name)` is
// an input's name for a player.
export function helpContent(state, shown) {
  const content = element('div');
  const table = element('table', null, 'help-keys');
  const columns = ['', 'keyboard', ...(state.touch ? ['touch'] : []), 'gamepad', 'what it does'];
  table.append(element('thead'), element('tbody'));
  table.tHead.append(row(columns, true));
  for (const [action, label, does] of kActionRows) {
    // One switch plays Left, Right and the switch alike; without it the switch holds nothing.
    if (action === 'switch' ? !state.oneSwitch : state.oneSwitch && action !== 'esc') continue;
    const names = state.oneSwitch && action === 'switch'
      ? ['left', 'right', 'switch'].flatMap((a) => state.bindings[a] ?? [])
      : state.bindings[action] ?? [];
    const kinds = inputsByKind(names, shown);
    const keys = state.exact
      ? (state.oneSwitch && action === 'switch' ? [] : [kExactKeys[action]])
      : kinds.key;
    const cells = [label, list(keys), ...(state.touch ? [list(kinds.touch)] : []),
      list(kinds.pad), does];
    table.tBodies[0].append(row(cells));
  }
  content.append(table);

  const page = element('ul', null, 'help-page-keys');
  const item = (keys, what) => {
    const li = element('li');
    li.append(element('kbd', keys), ` ${what}`);
    page.append(li);
  };
  const backPauses = !Object.values(state.bindings).some((inputs) => inputs.includes('pad:Back'));
  item(state.exact ? 'Pause' : 'P or Pause',
    `${backPauses ? '(or pad Back) ' : ''}pauses and goes on, as the Pause button does`);
  if (!state.exact) {
    item('M, - and +', 'sound off and on, volume down and up');
    item('[ and ]', 'slower and faster, in steps of 25%');
  }
  item('F1', 'this help, as the Help button does');
  item('F11 or Alt+Enter', 'fullscreen; a double click or double tap on the picture too');
  content.append(page);

  const now = [
    state.mute ? 'sound off' : `volume ${state.volume}`,
    `speed ${state.speed}%`,
    state.pauseWhenHidden ? 'pauses when the page is hidden' : 'plays on when the page is hidden',
  ];
  if (state.exact) now.push('exact keys');
  if (state.oneSwitch) now.push('one switch');
  content.append(element('p', `Now: ${now.join('; ')}. The page's Settings change these, and this ` +
    'browser keeps them.'));
  content.append(element('p', 'F1, Esc or the button below goes back to the game.'));
  return content;
}

// The line under "Paused": what ends the pause.
export function howToGoOn(state) {
  const keys = state.exact ? ['Pause'] : ['P', 'Pause'];
  if (!Object.values(state.bindings).some((inputs) => inputs.includes('pad:Back'))) {
    keys.push('pad Back');
  }
  keys.push('the Pause button');
  return `${keys.slice(0, -1).join(', ')} or ${keys.at(-1)} goes on`;
}
