import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, writeFileSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { lanAddresses, parseArguments, startServer } from '../../host/web/serve.mjs';
import { tempDir } from './harness.mjs';

const kServe = fileURLToPath(new URL('../../host/web/serve.mjs', import.meta.url));

// The status of a GET with the request target exactly as given: fetch() would tidy it.
async function rawStatus(url, target) {
  const { hostname, port } = new URL(url);
  const host = hostname.replace(/^\[(.*)\]$/, '$1');
  const request = httpRequest({ hostname: host, port, path: target, method: 'GET' });
  request.end();
  const [response] = await once(request, 'response');
  response.resume();
  return response.statusCode;
}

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

  // Targets that do not decode to a path: a cut-off UTF-8 escape, a lone %, a NUL.
  const kBad = ['/%E0%A4%A', '/%', '/%zz.html', '/a%00b.html', '/%C0%AF'];
  for (const target of kBad) {
    test(`answers ${target} with 400 and goes on serving`, async () => {
      assert.equal(await rawStatus(url, target), 400);
      assert.equal(await rawStatus(url, '/index.html'), 200);
    });
  }

  test('takes only GET and HEAD', async () => {
    assert.equal((await fetch(url, { method: 'POST', body: 'x' })).status, 405);
    const head = await fetch(url + 'bounce.wasm', { method: 'HEAD' });
    assert.equal(head.status, 200);
    assert.equal(head.headers.get('content-length'), '4');
  });
});

describe('page server as a program', () => {
  const site = tempDir();
  writeFileSync(path.join(site.dir, 'index.html'), '<!doctype html>');
  after(() => site.remove());

  async function startProgram(args) {
    const child = spawn(process.execPath, [kServe, site.dir, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.setEncoding('utf8');
    while (!/Ctrl\+C/.test(out)) {
      const [chunk] = await Promise.race([once(child.stdout, 'data'), once(child, 'exit').then(() => {
        throw new Error(`serve.mjs ended: ${out}`);
      })]);
      out += chunk;
    }
    return { child, out, url: out.match(/http:\/\/127\.0\.0\.1:\d+\//)[0] };
  }

  test('a bad request does not end it, and without --lan only 127.0.0.1 answers', async () => {
    const { child, url } = await startProgram([]);
    try {
      assert.equal(await rawStatus(url, '/%E0%A4%A'), 400);
      assert.equal(await rawStatus(url, '/'), 200);
      assert.equal(child.exitCode, null);
      await assert.rejects(rawStatus(url.replace('127.0.0.1', '[::1]'), '/'), { code: 'ECONNREFUSED' });
    } finally {
      child.kill();
    }
  });

  test('--lan listens on every address and names those of the network', async () => {
    const { child, out, url } = await startProgram(['0', '--lan']);
    try {
      assert.equal(await rawStatus(url, '/'), 200);
      // Another address than 127.0.0.1 that stays on this machine: IPv6's loopback.
      assert.equal(await rawStatus(url.replace('127.0.0.1', '[::1]'), '/'), 200);
      for (const address of lanAddresses()) assert.match(out, new RegExp(`http://${address}:\\d+/`));
    } finally {
      child.kill();
    }
  });

  test('a port in use is one line and status 1', async () => {
    const { server } = await startServer(site.dir);
    try {
      const child = spawn(process.execPath, [kServe, site.dir, String(server.address().port)], { stdio: ['ignore', 'pipe', 'pipe'] });
      let err = '';
      child.stderr.on('data', (d) => { err += d; });
      const [code] = await once(child, 'exit');
      assert.equal(code, 1);
      assert.match(err, /^serve: cannot listen on port \d+: .*EADDRINUSE.*\n$/);
    } finally {
      server.close();
    }
  });
});

describe('page server options', () => {
  const kCases = [
    [['site'], { root: 'site', port: 0, lan: false }],
    [['site', '8080'], { root: 'site', port: 8080, lan: false }],
    [['site', '--lan'], { root: 'site', port: 0, lan: true }],
    [['--lan', 'site', '0'], { root: 'site', port: 0, lan: true }],
    [[], null],
    [['site', '8080', 'x'], null],
    [['site', '-1'], null],
    [['site', '65536'], null],
    [['site', 'http'], null],
    [['site', '--port=1'], null],
  ];
  for (const [argv, want] of kCases) {
    test(`${JSON.stringify(argv)} gives ${JSON.stringify(want)}`, () => {
      assert.deepEqual(parseArguments(argv), want);
    });
  }
});
