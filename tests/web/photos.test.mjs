// The page's "Your photo" control and its pairs of pictures, in Chromium: real photographs of
// Debian's mate-backgrounds (a JPEG, one stored on its side with an EXIF orientation written
// by exiftool, a WebP made by cwebp) made into both pictures in the page and played over, the
// screen held against the photo scaled by ImageMagick and beside what bounce-pictures makes of
// the same file. The PCX files come as a pair; a button brings the default pictures back.

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasRgb, firstDifference, kData, kExe, kHeight, kWidth, nativeScreenshots, openPage,
  sharedBrowserAndSite, tempDir, waitFor,
} from './harness.mjs';

const kPhotos = '/usr/share/backgrounds/mate/nature';
const kBouncePictures = path.resolve(path.dirname(kExe), '../tools/bounce-pictures');
// By 3 s the colours have faded in.
const kShotMs = 3000;

// Each photo: how the file the player picks is made from the original ($0) into $1, and the
// page's mean colour error measured when the test was written, the ball and the paddle on the
// screen (through bounce-pictures: 4.1, 4.3 and 2.5).
const kCases = [
  { name: 'ladybird.jpg', original: 'LadyBird.jpg', make: 'cp "$0" "$1"', page: 4.6 },
  {
    name: 'dune-on-its-side.jpg', original: 'Dune.jpg', page: 4.8,
    make: 'convert "$0" -rotate 90 "$1" && exiftool -q -overwrite_original -n -Orientation=8 "$1"',
  },
  { name: 'storm.webp', original: 'Storm.jpg', make: 'cwebp -quiet -q 80 "$0" -o "$1"', page: 2.5 },
];

// The photo upright by its EXIF tag, covering 4:3 and squeezed into the 320 x 200 mode.
function reference(photo) {
  return execFileSync('convert', [photo, '-auto-orient', '-resize', '320x240^', '-gravity',
    'center', '-extent', '320x240', '-resize', '320x200!', '-depth', '8', 'rgb:-']);
}

// The mean of |a - b| over every component; b turned 180 degrees or mirrored when asked.
function meanError(a, b, turn = 'none') {
  let total = 0;
  for (let y = 0; y < kHeight; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      const bx = turn === 'none' ? x : kWidth - 1 - x;
      const by = turn === 'half' ? kHeight - 1 - y : y;
      for (let c = 0; c < 3; ++c) {
        total += Math.abs(a[3 * (y * kWidth + x) + c] - b[3 * (by * kWidth + bx) + c]);
      }
    }
  }
  return total / (3 * kWidth * kHeight);
}

async function shownAt(page, runs, ms) {
  await waitFor(page, (n) => window.bounceTest.observed.runs === n, runs);
  await page.evaluate((at) => window.bounceTest.pauseAt(at), ms);
  await page.evaluate(() => window.bounceTest.whenPaused());
  return canvasRgb(page);
}

describe('your photo', { timeout: 180000 }, () => {
  const shared = sharedBrowserAndSite();

  for (const c of kCases) {
    test(`${c.name} plays upright and recognisable, as bounce-pictures makes it`, async () => {
      const original = path.join(kPhotos, c.original);
      assert.ok(existsSync(original), `${original}: scripts/install-deps.sh image-tools`);
      const work = tempDir();
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        const photo = path.join(work.dir, c.name);
        execFileSync('sh', ['-c', c.make, original, photo]);
        const expected = reference(photo);
        const made = spawnSync(kBouncePictures, [photo, path.join(work.dir, 'native')],
          { encoding: 'utf8' });
        assert.equal(made.status, 0, made.stderr);
        const native = nativeScreenshots([kShotMs], { dir: path.join(work.dir, 'native') })
          .get(kShotMs).rgb;

        await waitFor(page, () => window.bounceTest.running());
        await page.locator('#photo').setInputFiles(photo);
        const shown = await shownAt(page, 2, kShotMs);
        const error = meanError(shown, expected);
        const nativeError = meanError(native, expected);
        const making = await page.evaluate(async () => (await import('./your_pictures.js')).makingMs());
        console.log(`# ${c.name}: mean colour error ${error.toFixed(2)} in the page, ` +
          `${nativeError.toFixed(2)} through bounce-pictures; made in ${making.toFixed(0)} ms`);
        assert.ok(error < c.page + 2, `error ${error}`);
        // Upright: turned or mirrored, the photo is many times further off.
        assert.ok(3 * error < meanError(shown, expected, 'half'));
        assert.ok(3 * error < meanError(shown, expected, 'mirror'));
        // The page's pictures and bounce-pictures' show the same photo.
        assert.ok(meanError(shown, native) < error + nativeError);
        assert.match(await page.locator('#pictures-note').textContent(),
          new RegExp(`Playing over ${c.name.replace('.', '\\.')}`));
        assert.deepEqual(problems, []);
      } finally {
        await close();
        work.remove();
      }
    });
  }

  test('the ball and the paddle keep their colours and colour 0 stays black', async () => {
    const work = tempDir();
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      const photo = path.join(work.dir, 'photo.webp');
      execFileSync('cwebp', ['-quiet', path.join(kPhotos, 'Storm.jpg'), '-o', photo]);
      await waitFor(page, () => window.bounceTest.running());
      await page.locator('#photo').setInputFiles(photo);
      await waitFor(page, () => window.bounceTest.observed.runs === 2);
      // The pictures the run reads, decoded by the page's own reader.
      const check = await page.evaluate(async () => {
        const { decodePcx } = await import('./your_pictures.js');
        const own = await (await fetch('6picts.pcx')).arrayBuffer();
        const defaults = decodePcx(new Uint8Array(own));
        const made = decodePcx(window.bounceTest.pictureFile('6picts.pcx'));
        const background = decodePcx(window.bounceTest.pictureFile('6pozadie.pcx'));
        let sameColours = true;
        let sameShape = true;
        defaults.pixels.forEach((colour, i) => {
          const got = made.pixels[i];
          if ((colour === 0) !== (got === 0)) sameShape = false;
          for (let c = 0; c < 3; ++c) {
            if (colour !== 0 && (defaults.palette[3 * colour + c] >> 2) !== (made.palette[3 * got + c] >> 2)) {
              sameColours = false;
            }
          }
        });
        return {
          sameColours, sameShape, black: Array.from(made.palette.subarray(0, 3)),
          size: [background.width, background.height], colours: new Set(background.pixels).size,
        };
      });
      assert.ok(check.sameShape, 'the sprites are where the game takes them');
      assert.ok(check.sameColours, 'in their own colours');
      assert.deepEqual(check.black, [0, 0, 0]);
      assert.deepEqual(check.size, [321, 201]);
      assert.ok(check.colours > 150, `${check.colours} colours in the background`);
      assert.deepEqual(problems, []);
    } finally {
      await close();
      work.remove();
    }
  });

  test('a file the browser cannot decode is refused in one line and the run goes on', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      await page.locator('#photo').setInputFiles({
        name: 'notes.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('not a picture\n'),
      });
      await waitFor(page, () => /Could not make pictures/.test(
        document.getElementById('pictures-note').textContent));
      assert.match(await page.locator('#pictures-note').textContent(),
        /^Could not make pictures from notes\.jpg: [^\n]+$/);
      assert.equal(await page.evaluate(() => window.bounceTest.observed.runs), 1);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('one PCX file alone is refused, naming the one missing; both together play', async () => {
    const usual = nativeScreenshots([kShotMs]).get(kShotMs).rgb;
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      const sheet = readFileSync(path.join(kData, '6picts.pcx'));
      const file = (name, buffer) => ({ name, mimeType: 'application/octet-stream', buffer });
      for (const [alone, missing] of [['6picts.pcx', '6pozadie.pcx'], ['6pozadie.pcx', '6picts.pcx']]) {
        await page.locator('#pictures').setInputFiles(file(alone, sheet));
        await waitFor(page, (m) => document.getElementById('pictures-note').textContent.includes(m),
          missing);
        assert.equal(await page.locator('#pictures-note').textContent(),
          `Not used: ${alone} without ${missing}; choose both files together.`);
      }
      assert.equal(await page.evaluate(() => window.bounceTest.observed.runs), 1);
      // The sheet doubles as a background: a picture unlike the default one.
      await page.locator('#pictures').setInputFiles([file('6PICTS.PCX', sheet), file('6pozadie.pcx', sheet)]);
      const own = await shownAt(page, 2, kShotMs);
      assert.notEqual(firstDifference(own, usual), null);
      assert.equal(await page.locator('#pictures-note').textContent(),
        'Using your 6picts.pcx and 6pozadie.pcx.');
      // The button brings back the default pictures, to the pixel.
      await page.evaluate(() => window.bounceTest.resume());
      await page.locator('#default-pictures').click();
      const back = await shownAt(page, 3, kShotMs);
      assert.equal(firstDifference(back, usual), null);
      assert.equal(await page.locator('#pictures-note').textContent(),
        'Playing over the default pictures.');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
