// A small static server for the page: `node serve.mjs DIR [PORT] [--lan]` serves DIR on 127.0.0.1
// (a free port when none is given, or 0) and prints the address; with --lan it listens on every
// address of the machine, so that a phone on the same network can reach it. Tests import
// startServer.

import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import { networkInterfaces } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  // instantiateStreaming insists on this type.
  '.wasm': 'application/wasm',
  '.pcx': 'application/octet-stream',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

class BadRequest extends Error {}

function answer(response, status, text = '') {
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' }).end(text);
}

// The file a request's path names inside base, or null for one outside it. A path that does
// not decode is the client's fault, not the server's.
function fileFor(base, target) {
  let name;
  try {
    name = decodeURIComponent(new URL(target, 'http://localhost').pathname);
  } catch {
    throw new BadRequest();
  }
  if (name.includes('\0')) throw new BadRequest();
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(base, path.normalize(name));
  return file === base || file.startsWith(base + path.sep) ? file : null;
}

async function handle(base, request, response) {
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405).end();
    return;
  }
  const file = fileFor(base, request.url);
  if (file === null) {
    response.writeHead(403).end();
    return;
  }
  let stat;
  try {
    stat = await fs.stat(file);
  } catch {
    stat = null;
  }
  if (stat === null || !stat.isFile()) {
    answer(response, 404, 'not found\n');
    return;
  }
  response.writeHead(200, {
    'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream',
    'Content-Length': stat.size,
    'Cache-Control': 'no-store',
  });
  if (request.method === 'HEAD') {
    response.end();
    return;
  }
  // A file that goes away after its headers were sent can only cut the answer short.
  const stream = createReadStream(file);
  stream.on('error', () => response.destroy());
  stream.pipe(response);
}

// The addresses other machines can reach this one at, for a server listening on all of them.
export function lanAddresses() {
  const found = [];
  for (const entries of Object.values(networkInterfaces())) {
    for (const entry of entries ?? []) {
      if (entry.internal || entry.family !== 'IPv4') continue;
      found.push(entry.address);
    }
  }
  return found;
}

// Serves root; `lan` listens on every address instead of the loopback one alone.
export function startServer(root, port = 0, { lan = false } = {}) {
  const base = path.resolve(root);
  const server = createServer((request, response) => {
    handle(base, request, response).catch((error) => {
      if (response.headersSent) {
        response.destroy();
      } else if (error instanceof BadRequest) {
        answer(response, 400, 'bad request\n');
      } else {
        answer(response, 500, 'server error\n');
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    const listening = () => {
      const bound = server.address().port;
      const hosts = lan ? ['127.0.0.1', ...lanAddresses()] : ['127.0.0.1'];
      resolve({ server, url: `http://127.0.0.1:${bound}/`, urls: hosts.map((h) => `http://${h}:${bound}/`) });
    };
    // With no host Node takes every address, IPv6 and IPv4 alike where it can.
    if (lan) server.listen(port, listening);
    else server.listen(port, '127.0.0.1', listening);
  });
}

export function parseArguments(argv) {
  const lan = argv.includes('--lan');
  const rest = argv.filter((a) => a !== '--lan');
  if (rest.length < 1 || rest.length > 2 || rest.some((a) => a.startsWith('-'))) return null;
  const port = rest.length === 2 ? Number(rest[1]) : 0;
  if (!Number.isInteger(port) || port < 0 || port > 65535) return null;
  return { root: rest[0], port, lan };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const options = parseArguments(process.argv.slice(2));
  if (options === null) {
    console.error('usage: node serve.mjs DIR [PORT] [--lan]');
    process.exit(2);
  }
  try {
    const { urls } = await startServer(options.root, options.port, { lan: options.lan });
    console.log(`Serving ${path.resolve(options.root)} at ${urls.join(' and ')} (Ctrl+C stops it)`);
    if (options.lan) {
      console.log('Other machines get no offline play over plain http: the page says so, and ' +
        'plays with its sound.');
    }
  } catch (error) {
    console.error(`serve: cannot listen on port ${options.port}: ${error.message}`);
    process.exit(1);
  }
}
