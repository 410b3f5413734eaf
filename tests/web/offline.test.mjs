import assert from 'node:assert/strict';
import { cpSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  canvasRgb, countLit, kSite, launchProfile, openPage, playing, serve, sharedBrowserAndSite,
  tempDir, waitFor, watchProblems,
} from './harness.mjs';

// Once the service worker holds the site and answers for the page.
async function keptForOffline(page) {
  await waitFor(page, () => navigator.serviceWorker.controller !== null);
  return page.evaluate(() => caches.keys());
}

describe('offline and installable', { timeout: 120000 }, () => {
  const shared = sharedBrowserAndSite();

  test('the page can be added to a home screen: a manifest with a name, icons and a theme colour', async () => {
    const profile = tempDir();
    const context = await launchProfile(profile.dir);
    try {
      const page = context.pages()[0] ?? await context.newPage();
      const problems = watchProblems(page);
      await page.goto(shared.site.url);
      await keptForOffline(page);
      const cdp = await context.newCDPSession(page);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const manifest = JSON.parse(readFileSync(path.join(kSite, 'manifest.webmanifest'), 'utf8'));
      assert.equal(manifest.name, 'bounce');
      assert.equal(manifest.display, 'standalone');
      assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
      assert.deepEqual(manifest.icons.map((i) => i.sizes), ['192x192', '512x512', 'any']);
      for (const icon of manifest.icons) {
        const response = await page.request.get(`${shared.site.url}${icon.src}`);
        assert.equal(response.status(), 200, icon.src);
        assert.equal(response.headers()['content-type'], icon.type, icon.src);
      }
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      profile.remove();
    }
  });

  test('a second visit without a network plays from what the first one kept', async () => {
    const { page, problems, close } = await openPage(shared.browser, shared.site.url);
    try {
      const caches = await keptForOffline(page);
      assert.equal(caches.length, 1);
      assert.match(caches[0], /^bounce-[0-9a-f]{16}$/);
      await page.context().setOffline(true);
      await page.reload();
      await playing(page);
      assert.ok(countLit(await canvasRgb(page)) > 10000, 'the picture is there');
      await page.keyboard.down('ShiftLeft');
      await waitFor(page, () => window.bounceTest.paddleX() < 150);
      await page.keyboard.up('ShiftLeft');
      // The browser libraries from npm come from the site, by the names the import map gives
      // them, and were kept with the rest.
      const loaded = await page.evaluate(async () => typeof (await import('mediabunny')).Output);
      assert.equal(loaded, 'function');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });

  test('a new build is played on the next visit and then kept in place of the old one', async () => {
    const site = tempDir();
    cpSync(kSite, site.dir, { recursive: true });
    const server = await serve(site.dir);
    const { page, problems, close } = await openPage(shared.browser, server.url);
    const build = () => page.evaluate(() => document.querySelector('meta[name="test-build"]')?.content ?? 'first');
    try {
      const [first] = await keptForOffline(page);
      // What a new build changes: a page and the service worker's build name.
      const index = path.join(site.dir, 'index.html');
      writeFileSync(index, readFileSync(index, 'utf8').replace('<head>', '<head><meta name="test-build" content="second">'));
      const worker = path.join(site.dir, 'service_worker.js');
      writeFileSync(worker, readFileSync(worker, 'utf8').replace(/bounce-[0-9a-f]{16}/, 'bounce-0123456789abcdef'));
      await page.reload();
      assert.equal(await build(), 'second');
      // The new build is kept once its cache is the only one.
      for (let tries = 0; (await page.evaluate(() => caches.keys())).join() !== 'bounce-0123456789abcdef'; ++tries) {
        assert.ok(tries < 100, 'the new build was not kept within 10 s');
        await page.waitForTimeout(100);
      }
      await page.context().setOffline(true);
      await page.reload();
      assert.equal(await build(), 'second', `the old build ${first} is gone`);
      await playing(page);
      assert.deepEqual(problems, []);
    } finally {
      await close();
      server.server.close();
      site.remove();
    }
  });
});
