import assert from 'node:assert/strict';
import { copyFileSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasRgb, countLit, firstDifference, kData, kSite, nativeExitStatus,
  nativeScreenshots, openPage, sharedBrowserAndSite, serve, tempDir, waitFor,
} from './harness.mjs';

async function ended(page) {
  await waitFor(page, () => window.bounceTest.observed.exitCode !== null);
  return page.evaluate(() => window.bounceTest.observed.exitCode);
}

// A header that passes no test after the first: not made by a PCX program.
function notPcx() {
  const bytes = Buffer.alloc(2000);
  bytes[0] = 5;
  bytes[1] = 5;
  return bytes;
}

describe('pictures', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  for (const missing of ['6picts.pcx', '6pozadie.pcx']) {
    test(`a site without ${missing} shows the game's message for it`, async () => {
      const partial = tempDir();
      for (const name of readdirSync(kSite)) {
        if (name !== missing) symlinkSync(path.join(kSite, name), path.join(partial.dir, name));
      }
      const status = nativeExitStatus(partial.dir);
      const server = await serve(partial.dir);
      const { page, problems, close } = await openPage(shared.browser, server.url);
      try {
        assert.equal(await ended(page), status, 'the exit code of the native program');
        const shown = await page.locator('#console').textContent();
        assert.equal(shown, `ERROR: File not found - ${missing}\r\n\r\n`);
        assert.ok(await page.locator('#console').isVisible());
        assert.match(await page.locator('#status').textContent(),
          new RegExp(`ended \\(exit code ${status}\\)`));
        assert.match(await page.locator('#pictures-note').textContent(), new RegExp(missing));
        // The page asked for the file once and was refused; nothing else went wrong.
        const expected = [`HTTP 404: ${server.url}${missing}`];
        assert.deepEqual(problems.filter((p) => !p.includes('Failed to load resource')), expected);
      } finally {
        await close();
        server.server.close();
        partial.remove();
      }
    });
  }

  test("a player's own pair replaces the default one", async () => {
    // The sprite sheet doubles as a background: a picture unlike the default one.
    const own = tempDir();
    copyFileSync(path.join(kData, '6picts.pcx'), path.join(own.dir, '6picts.pcx'));
    copyFileSync(path.join(kData, '6picts.pcx'), path.join(own.dir, '6pozadie.pcx'));
    const expected = nativeScreenshots([3000], { dir: own.dir }).get(3000).rgb;
    const usual = nativeScreenshots([3000]).get(3000).rgb;
    assert.notEqual(firstDifference(expected, usual), null);
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      // The two files come as a pair: the sheet, and the sheet again as the background.
      await page.locator('#pictures').setInputFiles(['6picts.pcx', '6pozadie.pcx'].map((name) => ({
        name,
        mimeType: 'application/octet-stream',
        buffer: readFileSync(path.join(own.dir, name)),
      })));
      await waitFor(page, () => window.bounceTest.observed.runs === 2);
      await page.evaluate(() => window.bounceTest.pauseAt(3000));
      await page.evaluate(() => window.bounceTest.whenPaused());
      const shown = await canvasRgb(page);
      assert.equal(firstDifference(shown, expected), null);
      assert.ok(countLit(shown) > 200);
      assert.match(await page.locator('#pictures-note').textContent(),
        /your 6picts\.pcx and 6pozadie\.pcx/);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      assert.deepEqual(problems, []);
    } finally {
      await close();
      own.remove();
    }
  });

  // The name is matched as DOS matches it, without regard to case.
  const kUnusable = [
    ['6PICTS.PCX', Buffer.alloc(10), 'ERROR: PCX-Header damaged!'],
    ['6pozadie.pcx', notPcx(), 'ERROR: Inputfile is NOT a valid PCX-File!'],
    ['6Pozadie.Pcx', Buffer.alloc(0), 'ERROR: PCX-Header damaged!'],
  ];
  for (const [name, bytes, message] of kUnusable) {
    test(`an unusable ${name} of ${bytes.length} bytes gives "${message}"`, async () => {
      const own = tempDir();
      copyFileSync(path.join(kData, '6picts.pcx'), path.join(own.dir, '6picts.pcx'));
      copyFileSync(path.join(kData, '6pozadie.pcx'), path.join(own.dir, '6pozadie.pcx'));
      writeFileSync(path.join(own.dir, name.toLowerCase()), bytes);
      const status = nativeExitStatus(own.dir);
      own.remove();
      const { page, problems, close } = await openPage(shared.browser, shared.site.url);
      try {
        await waitFor(page, () => window.bounceTest.running());
        // With the other picture, as the two come as a pair.
        const other = name.toLowerCase() === '6picts.pcx' ? '6pozadie.pcx' : '6picts.pcx';
        await page.locator('#pictures').setInputFiles([
          { name, mimeType: 'image/x-pcx', buffer: bytes },
          { name: other, mimeType: 'image/x-pcx', buffer: readFileSync(path.join(kData, other)) },
        ]);
        assert.equal(await ended(page), status);
        assert.equal(await page.evaluate(() => window.bounceTest.observed.runs), 2);
        assert.equal(await page.locator('#console').textContent(), `${message}\r\n\r\n`);
        assert.deepEqual(problems, []);
      } finally {
        await close();
      }
    });
  }

  test('a file of another name is not used and does not restart the game', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      await waitFor(page, () => window.bounceTest.running());
      await page.locator('#pictures').setInputFiles({
        name: 'picture.pcx', mimeType: 'image/x-pcx', buffer: Buffer.alloc(10),
      });
      await waitFor(page, () => document.getElementById('pictures-note').textContent !== '');
      assert.match(await page.locator('#pictures-note').textContent(), /Not used: picture\.pcx/);
      assert.equal(await page.evaluate(() => window.bounceTest.observed.runs), 1);
      assert.ok(await page.evaluate(() => window.bounceTest.running()));
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
});
