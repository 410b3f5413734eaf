import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startServer } from '../../host/web/serve.mjs';
import { tempDir } from './harness.mjs';

describe('page server', () => {
  let site;
  let server;
  let url;
  const outside = tempDir();

  before(async () => {
    site = tempDir();
    mkdirSync(path.join(site.dir, 'sub'));
    writeFileSync(path.join(site.dir, 'index.html'), '<!doctype html>');
    writeFileSync(path.join(site.dir, 'bounce.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
    writeFileSync(path.join(site.dir, 'page.js'), '');
    writeFileSync(path.join(site.dir, '6picts.pcx'), Buffer.alloc(1000, 10));
    writeFileSync(path.join(site.dir, 'sub', 'a b.css'), 'x{}');
    writeFileSync(path.join(site.dir, 'manifest.webmanifest'), '{}');
    writeFileSync(path.join(site.dir, 'bounce-192.png'), Buffer.alloc(8));
    writeFileSync(path.join(site.dir, 'bounce.svg'), '<svg/>');
    writeFileSync(path.join(outside.dir, 'secret'), 'the secret');
    ({ server, url } = await startServer(site.dir));
  });

  after(() => {
    server.close();
    site.remove();
    outside.remove();
  });

  test('listens on the loopback address at a free port', () => {
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    assert.notEqual(server.address().port, 0);
  });

  const kTypes = [
    ['', 'text/html; charset=utf-8', 15],
    ['index.html', 'text/html; charset=utf-8', 15],
    ['bounce.wasm', 'application/wasm', 4],
    ['page.js', 'text/javascript; charset=utf-8', 0],
    ['6picts.pcx', 'application/octet-stream', 1000],
    ['sub/a%20b.css', 'text/css; charset=utf-8', 3],
    // A manifest or an icon of another type is not taken for installing the page.
    ['manifest.webmanifest', 'application/manifest+json', 2],
    ['bounce-192.png', 'image/png', 8],
    ['bounce.svg', 'image/svg+xml', 6],
  ];
  for (const [name, type, size] of kTypes) {
    test(`serves /${name} as ${type}`, async () => {
      const response = await fetch(url + name);
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('content-type'), type);
      assert.equal((await response.arrayBuffer()).byteLength, size);
    });
  }

  const kRefused = [
    ['missing.pcx', 404],
    ['sub', 404],
    ['sub/', 404],
    // Steps out of the folder stop at its top.
    [`..%2F${path.basename(outside.dir)}%2Fsecret`, 404],
    ['%2E%2E/%2E%2E/etc/passwd', 404],
    ['..%2F..%2F..%2F..%2Fetc%2Fpasswd', 404],
  ];
  for (const [name, status] of kRefused) {
    test(`answers /${name} with ${status}`, async () => {
      const response = await fetch(url + name);
      assert.equal(response.status, status);
      assert.doesNotMatch(await response.text(), /the secret|root:/);
    });
  }

  test('takes only GET and HEAD', async () => {
    assert.equal((await fetch(url, { method: 'POST', body: 'x' })).status, 405);
    const head = await fetch(url + 'bounce.wasm', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get('content-length'), '4');
  });
});
