// What the page's browser tests share: the system's Chromium under Playwright, the built page
// served from 127.0.0.1 or opened from its folder, and a run driven as a user drives it.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';
import { inflateSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

// The build's page folder and the folder `npm ci` filled, both given by CTest.
export const pageFolder = resolve(process.env.KALVERO_WEB_PAGE ?? 'build/release/web');
export const modulesFolder = resolve(process.env.KALVERO_WEB_NODE_MODULES ?? 'build/release/tests/web/npm/node_modules');
const { chromium } = createRequire(join(modulesFolder, 'resolve.js'))('playwright-core');

export function ChromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // the next name
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

// Chromium whose character type is not UTF-8 (no LANG, as on a fresh system) dies with SIGTRAP
// once a page works with a file name beyond ASCII.
function BrowserEnvironment() {
  const { LC_ALL, LC_CTYPE, LANG } = process.env;
  const ctype = LC_ALL || LC_CTYPE || LANG || '';
  return /utf-?8/i.test(ctype) ? process.env : { ...process.env, LC_ALL: 'C.UTF-8' };
}

export async function LaunchBrowser() {
  return chromium.launch({
    executablePath: ChromiumPath(),
    env: BrowserEnvironment(),
    headless: true,
    // Files from file:// may then reach each other as they do when a user opens the page.
    args: ['--no-sandbox'],
  });
}

// A browser with a profile on disk in `folder`: its origin-private files are real files there,
// where a context of LaunchBrowser keeps them in memory.
export async function LaunchWithProfile(folder) {
  return chromium.launchPersistentContext(folder, {
    executablePath: ChromiumPath(),
    env: BrowserEnvironment(),
    headless: true,
    args: ['--no-sandbox'],
  });
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

// A static server of the page folder on a free port of 127.0.0.1, as any static host serves.
export async function ServePage() {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = join(pageFolder, path === '/' ? 'index.html' : path);
    if (!file.startsWith(pageFolder) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export const fileUrl = pathToFileURL(join(pageFolder, 'index.html')).href;

// Playwright takes over the file chooser only once a listener exists, and setting that up
// races with a click made at once: a page listens from its start.
export function InterceptFileChooser(page) {
  page.on('filechooser', () => {});
}

// Every request the page makes, by URL.
export function RecordRequests(page) {
  const urls = [];
  page.on('request', (request) => urls.push(request.url()));
  return urls;
}

// The save picker answers with a file of the origin-private file system under the name the
// page suggests; an existing one is replaced only when its writable stream closes.
export async function SaveIntoPrivateFiles(page) {
  await page.addInitScript(() => {
    window.showSaveFilePicker = async ({ suggestedName }) => {
      const folder = await navigator.storage.getDirectory();
      return folder.getFileHandle(suggestedName, { create: true });
    };
  });
}

// SHA-256 (hex) of a file of the origin-private file system, or null when it is missing.
export async function PrivateFileDigest(page, name) {
  return page.evaluate(async (fileName) => {
    const folder = await navigator.storage.getDirectory();
    let file;
    try {
      file = await (await folder.getFileHandle(fileName)).getFile();
    } catch {
      return null;
    }
    const digest = await crypto.subtle.digest('SHA-256', await file.arrayBuffer());
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  }, name);
}

export async function WritePrivateFile(page, name, text) {
  await page.evaluate(async ([fileName, content]) => {
    const folder = await navigator.storage.getDirectory();
    const writable = await (await folder.getFileHandle(fileName, { create: true })).createWritable();
    await writable.write(content);
    await writable.close();
  }, [name, text]);
}

export async function PrivateFileText(page, name) {
  return page.evaluate(async (fileName) => {
    const folder = await navigator.storage.getDirectory();
    return (await (await folder.getFileHandle(fileName)).getFile()).text();
  }, name);
}

export function Sha256(path) {
  return createHash('sha256').update(readFileSync(path)).digest('hex');
}

export function TemporaryFolder() {
  const folder = mkdtempSync(join(tmpdir(), 'kalvero-web-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// A run as a user makes it: password typed, the command pressed, the input chosen in the
// file chooser, the password repeated when encoding, the save step confirmed. Resolves to the
// end message's text and details (or those of the message that came instead of the save step).
export async function RunThroughPage(page, { command, password, input, repeat = password, timeout }) {
  await page.fill('#Edit1', password);
  const chooser = page.waitForEvent('filechooser');
  await page.click(command === 'encode' ? '#SpeedButton1' : '#SpeedButton2');
  await (await chooser).setFiles(input);
  await page.waitForSelector('#Prompt[open]');
  if ((await page.textContent('#PromptYes')) !== 'OK') {
    if (await page.isVisible('#PromptField')) {
      await page.fill('#PromptField', repeat);
    }
    await page.click('#PromptYes');
  }
  return EndMessage(page, timeout);
}

// The next message box's text and details, closed with OK.
export async function EndMessage(page, timeout = 300000) {
  await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")', { timeout });
  const message = { text: await page.textContent('#PromptText'),
    details: await page.textContent('#PromptDetails') };
  await page.click('#PromptYes');
  return message;
}

// Waits until the run has ended as a user sees it: the gauge gone and both commands enabled.
export async function BackAtRest(page) {
  await page.waitForSelector('#Fortschritt', { state: 'hidden', timeout: 5000 });
  await page.waitForSelector('#SpeedButton1:enabled', { timeout: 5000 });
  await page.waitForSelector('#SpeedButton2:enabled', { timeout: 5000 });
}

// Requests for anything but the page's own files (under `base`) and the blobs it makes itself.
export function ForeignRequests(urls, base) {
  return urls.filter((url) => !url.startsWith(base) && !url.startsWith('blob:'));
}

export function Bytes(path) {
  return readFileSync(path);
}

// A password file's first line, as kalvero-cli reads it.
export function PasswordFileText(path) {
  return readFileSync(path, 'utf8').split('\n')[0].replace(/\r$/, '');
}

// `size` bytes of a fixed pseudo-random pattern with some text in it, the same every run.
export function PatternBytes(size) {
  const bytes = Buffer.alloc(size);
  let state = 0x2545f491;
  for (let i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = i % 64 < 32 ? 0x61 + (i % 26) : state & 0xff;
  }
  return bytes;
}

// The colour of each pixel of an 8-bit RGB or RGBA PNG, as [r, g, b].
export function PngPixels(png) {
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('ascii', offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = { 2: 3, 6: 4 }[body[9]];
      if (body[8] !== 8 || channels === undefined || body[12] !== 0) {
        throw new Error('only 8-bit RGB or RGBA PNGs without interlacing');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const guess = left + up - corner;
      const nearest = [left, up, corner].reduce((best, c) =>
        (Math.abs(guess - c) < Math.abs(guess - best) ? c : best));
      const predicted = [0, left, up, (left + up) >> 1, nearest][filter];
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    At: (x, y) => Array.from(pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3)),
  };
}

// The save picker as SaveIntoPrivateFiles makes it, with a stream that the test can hold:
// window.kalveroHeld.hold lists the calls ('write', 'close') that wait until Release(call), and
// .calls records each call as it is made ('write', 'close', 'abort') and each that completed
// ('written', 'closed').
export async function SaveThroughHeldStream(page) {
  await page.addInitScript(() => {
    const held = { hold: [], calls: [], waiting: new Map() };
    held.Release = (call) => {
      held.hold = held.hold.filter((c) => c !== call);
      held.waiting.get(call)?.forEach((resume) => resume());
      held.waiting.delete(call);
    };
    const Pass = (call) => {
      held.calls.push(call);
      if (!held.hold.includes(call)) {
        return Promise.resolve();
      }
      return new Promise((resume) => held.waiting.set(call, [...(held.waiting.get(call) ?? []), resume]));
    };
    window.kalveroHeld = held;
    window.showSaveFilePicker = async ({ suggestedName }) => {
      const folder = await navigator.storage.getDirectory();
      const handle = await folder.getFileHandle(suggestedName, { create: true });
      return {
        name: handle.name,
        async createWritable(options) {
          const stream = await handle.createWritable(options);
          return {
            async write(bytes) {
              await Pass('write');
              await stream.write(bytes);
              held.calls.push('written');
            },
            async close() {
              await Pass('close');
              await stream.close();
              held.calls.push('closed');
            },
            async abort() {
              held.calls.push('abort');
              await stream.abort();
            },
          };
        },
      };
    };
  });
}

// The browser, the page's server and a scratch folder that the tests of one file share, started
// before the first and ended after the last.
export function PageSession() {
  const session = {};
  before(async () => {
    session.browser = await LaunchBrowser();
    session.server = await ServePage();
    session.work = TemporaryFolder();
  });
  after(async () => {
    await session.browser?.close();
    session.server?.close();
    session.work?.remove();
  });
  return session;
}
