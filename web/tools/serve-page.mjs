// Serves the built page folder on 127.0.0.1 with its policy as headers: the page's own
// Content-Security-Policy (read from its index.html, so the two cannot differ) and
// frame-ancestors 'none', which only a header can carry, so no other site can frame it.
// Prints the address, then serves until interrupted.
// Usage: node serve-page.mjs FOLDER [PORT]   (PORT 0 or none: a free one)
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

const folder = resolve(process.argv[2] ?? '.');
const port = Number(process.argv[3] ?? 0);

const index = readFileSync(join(folder, 'index.html'), 'utf8');
const policy = /<meta http-equiv="Content-Security-Policy"\s+content="([^"]+)"/.exec(index)?.[1];
if (!policy) {
  console.error(`serve-page: ${join(folder, 'index.html')} names no Content-Security-Policy`);
  process.exit(1);
}

const headers = {
  'Content-Security-Policy': `${policy}; frame-ancestors 'none'`,
  'X-Frame-Options': 'DENY',
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
};
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

function Found(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

const server = createServer((request, response) => {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://page').pathname);
  } catch {
    response.writeHead(400, headers).end();
    return;
  }
  const file = resolve(folder, '.' + (path.endsWith('/') ? path + 'index.html' : path));
  if (!['GET', 'HEAD'].includes(request.method)) {
    response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
    return;
  }
  if (!file.startsWith(folder + sep) || !Found(file)) {
    response.writeHead(404, headers).end();
    return;
  }
  response.writeHead(200, { ...headers, 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
  if (request.method === 'HEAD') {
    response.end();
    return;
  }
  createReadStream(file).pipe(response);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
