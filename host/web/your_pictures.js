// The page's pictures: the default pair, the player's own pair of PCX files, or both made from
// any photo the browser decodes, the way bounce-pictures makes them: the photo covers the 4:3
// screen, colour 0 stays black, and the ball and the paddle keep their colours.

import { applyPalette, buildPalette, utils } from 'image-q';

export const kPictureNames = ['6picts.pcx', '6pozadie.pcx'];
const kWidth = 320;
const kHeight = 200;
// The monitor shows the 320 x 200 mode at 4:3.
const kDisplayAspect = 4 / 3;
const kHeaderBytes = 128;
const kPaletteMarker = 12;
const kRunFlag = 0xc0;
const kMaxRun = 63;
// How colours are compared: by their weight in what the eye sees, as libimagequant does too.
const kDistance = 'euclidean-bt709-noalpha';

// A 256-colour PCX file as the game reads it: 8 bits in one plane, run-length packets, the
// palette trailer. Gives null for anything else.
export function decodePcx(bytes) {
  if (bytes.length < kHeaderBytes + 769 || bytes[0] !== 10 || bytes[3] !== 8 || bytes[65] !== 1) {
    return null;
  }
  const word = (at) => bytes[at] | (bytes[at + 1] << 8);
  const width = word(8) - word(4) + 1;
  const height = word(10) - word(6) + 1;
  const bytesPerLine = word(66);
  if (width <= 0 || height <= 0 || bytesPerLine < width) return null;
  const pixels = new Uint8Array(width * height);
  let at = kHeaderBytes;
  const end = bytes.length - 769;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < bytesPerLine;) {
      if (at >= end) return null;
      let run = 1;
      let value = bytes[at++];
      if (value >= kRunFlag) {
        run = value - kRunFlag;
        value = bytes[at++];
      }
      for (; run > 0 && x < bytesPerLine; --run, ++x) if (x < width) pixels[y * width + x] = value;
    }
  }
  if (bytes[end] !== kPaletteMarker) return null;
  return { width, height, pixels, palette: bytes.slice(end + 1, end + 769) };
}

// As tools/pcx_writer.cpp writes it: rows padded to an even length, runs that never cross a row.
export function encodePcx(width, height, pixels, palette) {
  const bytesPerLine = width + (width & 1);
  const out = [];
  const header = new Uint8Array(kHeaderBytes);
  const put = (at, value) => {
    header[at] = value & 0xff;
    header[at + 1] = value >> 8;
  };
  header.set([10, 5, 1, 8]);
  put(8, width - 1);
  put(10, height - 1);
  put(12, 72);
  put(14, 72);
  header[65] = 1;
  put(66, bytesPerLine);
  put(68, 1);
  put(70, kWidth);
  put(72, kHeight);
  out.push(...header);
  const row = new Uint8Array(bytesPerLine);
  for (let y = 0; y < height; ++y) {
    row.set(pixels.subarray(y * width, (y + 1) * width));
    for (let x = 0; x < bytesPerLine;) {
      const value = row[x];
      let run = 1;
      while (x + run < bytesPerLine && run < kMaxRun && row[x + run] === value) ++run;
      // A lone byte below C0h stands for itself; anything else needs a count in front.
      if (run > 1 || value >= kRunFlag) out.push(kRunFlag | run);
      out.push(value);
      x += run;
    }
  }
  out.push(kPaletteMarker, ...palette);
  return new Uint8Array(out);
}

// The colour registers keep 6 bits: the file holds them with the top bits repeated below,
// which the loader's division by 4 turns back into the same 6 bits.
function sixBits(value) {
  const six = Math.round((value * 63) / 255);
  return (six << 2) | (six >> 4);
}

// The part of a photo that covers the screen as the monitor shows it: the middle, at 4:3.
export function coverRect(width, height) {
  if (width / height > kDisplayAspect) {
    const w = height * kDisplayAspect;
    return { x: (width - w) / 2, y: 0, width: w, height };
  }
  const h = width / kDisplayAspect;
  return { x: 0, y: (height - h) / 2, width, height: h };
}

// Both pictures from the screen's 320 x 200 RGBA (opaque) and the default sheet, whose ball and
// paddle are kept in their own colours. Colour 0 is black: the sprites treat it as transparent
// and the fades start from it. The other 255 are made for the photo by image-q, rounded to what
// the registers show before the photo is dithered with them. image-q gives the page back between
// its steps, so that the run being played goes on meanwhile.
export async function makePictures(rgba, defaultSheet) {
  const sheet = decodePcx(defaultSheet);
  if (sheet === null) throw new Error('the default 6picts.pcx is not a PCX file');
  const key = (r, g, b) => (r << 16) | (g << 8) | b;
  const kept = new Map();
  for (const colour of sheet.pixels) {
    if (colour === 0) continue;
    const [r, g, b] = sheet.palette.subarray(3 * colour, 3 * colour + 3);
    kept.set(key(r, g, b), { r, g, b });
  }

  const image = utils.PointContainer.fromUint8Array(rgba, kWidth, kHeight);
  const made = await buildPalette([image], {
    colorDistanceFormula: kDistance,
    paletteQuantization: 'wuquant',
    colors: 255 - kept.size,
  });
  const palette = new utils.Palette();
  const add = (r, g, b) => {
    const point = utils.Point.createByRGBA(r, g, b, 255);
    if (!palette.has(point)) palette.add(point);
  };
  for (const { r, g, b } of kept.values()) add(r, g, b);
  for (const p of made.getPointContainer().getPointArray()) add(sixBits(p.r), sixBits(p.g), sixBits(p.b));
  const shown = (await applyPalette(image, palette, {
    colorDistanceFormula: kDistance,
    imageQuantization: 'floyd-steinberg',
  })).toUint8Array();

  const colours = palette.getPointContainer().getPointArray();
  const table = new Uint8Array(768);
  const index = new Map();
  colours.forEach((p, i) => {
    table.set([p.r, p.g, p.b], 3 * (i + 1));
    index.set(key(p.r, p.g, p.b), i + 1);
  });

  const sprites = sheet.pixels.map((colour) => {
    if (colour === 0) return 0;
    const [r, g, b] = sheet.palette.subarray(3 * colour, 3 * colour + 3);
    return index.get(key(r, g, b));
  });
  // The loader leaves out the last column and row: one more of each, repeating the edge, lets
  // the photo fill the screen.
  const width = kWidth + 1;
  const height = kHeight + 1;
  const background = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = 4 * (Math.min(y, kHeight - 1) * kWidth + Math.min(x, kWidth - 1));
      background[y * width + x] = index.get(key(shown[from], shown[from + 1], shown[from + 2]));
    }
  }
  return {
    sheet: encodePcx(sheet.width, sheet.height, sprites, table),
    background: encodePcx(width, height, background, table),
  };
}

// The photo, upright as its EXIF orientation says, scaled by the browser to cover the screen,
// transparent parts on black.
async function screenOf(file) {
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  const canvas = document.createElement('canvas');
  canvas.width = kWidth;
  canvas.height = kHeight;
  const painter = canvas.getContext('2d', { willReadFrequently: true });
  painter.fillStyle = '#000';
  painter.fillRect(0, 0, kWidth, kHeight);
  painter.imageSmoothingEnabled = true;
  painter.imageSmoothingQuality = 'high';
  const part = coverRect(bitmap.width, bitmap.height);
  painter.drawImage(bitmap, part.x, part.y, part.width, part.height, 0, 0, kWidth, kHeight);
  bitmap.close();
  return painter.getImageData(0, 0, kWidth, kHeight).data;
}

async function fetchDefaults() {
  return Promise.all(kPictureNames.map(async (name) => {
    const response = await fetch(name);
    if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  }));
}

// How long the last photo took to become pictures, for the tests and the measurements.
let lastMakingMs = null;
export function makingMs() {
  return lastMakingMs;
}

// The page's controls for its pictures: `files` is what the next run reads, `restart` starts it.
export function setUpPictures({ files, restart }) {
  const pair = document.getElementById('pictures');
  const photo = document.getElementById('photo');
  const defaults = document.getElementById('default-pictures');
  const note = document.getElementById('pictures-note');
  const say = (text) => {
    note.textContent = text;
  };

  // A background is drawn in the sheet's colours, so one file alone would mix with the other
  // one's: the two come together or not at all.
  pair.addEventListener('change', async () => {
    const taken = new Map();
    const ignored = [];
    for (const file of pair.files) {
      const name = file.name.toLowerCase();
      if (kPictureNames.includes(name)) taken.set(name, new Uint8Array(await file.arrayBuffer()));
      else ignored.push(file.name);
    }
    pair.value = '';
    const parts = [];
    const missing = kPictureNames.filter((name) => !taken.has(name));
    if (taken.size > 0 && missing.length > 0) {
      parts.push(`Not used: ${[...taken.keys()].join(', ')} without ${missing.join(', ')}; ` +
        'choose both files together.');
    } else if (taken.size > 0) {
      parts.push(`Using your ${kPictureNames.join(' and ')}.`);
    }
    if (ignored.length > 0) {
      parts.push(`Not used: ${ignored.join(', ')} (the game reads only ${kPictureNames.join(' and ')}).`);
    }
    say(parts.join(' '));
    if (taken.size === kPictureNames.length) {
      for (const [name, bytes] of taken) files.set(name, bytes);
      await restart();
    }
  });

  photo.addEventListener('change', async () => {
    const file = photo.files[0];
    photo.value = '';
    if (file === undefined) return;
    say(`Making the pictures from ${file.name}…`);
    const began = performance.now();
    let made;
    try {
      const [screen, [defaultSheet]] = await Promise.all([screenOf(file), fetchDefaults()]);
      made = await makePictures(screen, defaultSheet);
    } catch (error) {
      say(`Could not make pictures from ${file.name}: ${error.message ?? error}`);
      return;
    }
    files.set(kPictureNames[0], made.sheet);
    files.set(kPictureNames[1], made.background);
    lastMakingMs = performance.now() - began;
    say(`Playing over ${file.name}.`);
    await restart();
  });

  defaults.addEventListener('click', async () => {
    let bytes;
    try {
      bytes = await fetchDefaults();
    } catch (error) {
      say(`Could not load the default pictures: ${error.message}`);
      return;
    }
    kPictureNames.forEach((name, i) => files.set(name, bytes[i]));
    say('Playing over the default pictures.');
    await restart();
  });
}
