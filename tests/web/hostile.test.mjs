// The page among others: a site of another origin that frames it, the server's policy headers,
// and the browser's own errors, which reach the user in German, never in the browser's English.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import * as web from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const servePage = join(here, '..', '..', 'web', 'tools', 'serve-page.mjs');
const node = process.execPath;

let browser;
let server;
let framing;
let served;

// A site of its own origin (localhost, not 127.0.0.1) whose one page frames the address it is
// asked for.
async function FramingSite() {
  const site = createServer((request, response) => {
    const target = new URL(request.url, 'http://x').searchParams.get('frame');
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(`<!DOCTYPE html><title>fremd</title><iframe id="framed" src="${target}" width="600" height="400"></iframe>`);
  });
  await new Promise((done) => site.listen(0, '127.0.0.1', done));
  return {
    Framing: (url) => `http://localhost:${site.address().port}/?frame=${encodeURIComponent(url)}`,
    close: () => site.close(),
  };
}

// The page served by `serve-page.mjs` as `bash scripts/web` serves it.
async function ServeWithPolicy() {
  const child = spawn(node, [servePage, web.pageFolder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((done, failed) => {
    child.stdout.once('data', (line) => done(String(line).trim()));
    child.once('exit', (status) => failed(new Error(`serve-page ended with ${status}`)));
  });
  return { url, close: () => child.kill('SIGTERM') };
}

before(async () => {
  browser = await web.LaunchBrowser();
  server = await web.ServePage();
  framing = await FramingSite();
  served = await ServeWithPolicy();
});

after(async () => {
  await browser?.close();
  server?.close();
  framing?.close();
  served?.close();
});

test('in a frame of another origin the page refuses to work and says so in German', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(framing.Framing(server.url));
  const frame = await (await page.waitForSelector('#framed')).contentFrame();
  await frame.waitForSelector('#Framed', { state: 'visible' });
  assert.match(await frame.textContent('#Framed'), /arbeitet nicht im Rahmen einer anderen Website/);
  assert.ok(await frame.isHidden('#Form1'));
  assert.ok(await frame.$eval('#SpeedButton1', (button) => button.closest('[inert]') !== null));
  assert.deepEqual(errors, []);
  // Opened directly, the same page works.
  await page.goto(server.url);
  assert.ok(await page.isVisible('#Form1'));
  assert.ok(await page.isHidden('#Framed'));
  await page.close();
});

test('served by scripts/web, the page carries its policy as headers and no other site can frame it', async () => {
  const response = await fetch(served.url);
  const policy = /<meta http-equiv="Content-Security-Policy"\s+content="([^"]+)"/
    .exec(readFileSync(join(web.pageFolder, 'index.html'), 'utf8'))[1];
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-security-policy'), `${policy}; frame-ancestors 'none'`);
  assert.equal(response.headers.get('x-frame-options'), 'DENY');
  assert.equal(response.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(response.headers.get('referrer-policy'), 'no-referrer');
  const paths = [
    { path: 'kalvero-page.js', status: 200, type: 'text/javascript; charset=utf-8' },
    { path: 'kalvero.css', status: 200, type: 'text/css; charset=utf-8' },
    { path: 'fehlt.js', status: 404 },
    { path: '%2e%2e/%2e%2e/CMakeCache.txt', status: 404 },
    { path: '..%2fCMakeCache.txt', status: 404 },
  ];
  for (const p of paths) {
    const answer = await fetch(served.url + p.path);
    assert.equal(answer.status, p.status, p.path);
    assert.equal(answer.headers.get('x-frame-options'), 'DENY', p.path);
    if (p.type) {
      assert.equal(answer.headers.get('content-type'), p.type, p.path);
    }
  }

  const page = await browser.newPage();
  await page.goto(framing.Framing(served.url));
  const frame = await (await page.waitForSelector('#framed')).contentFrame();
  await page.waitForTimeout(500);
  assert.equal(await frame.$('#Form1'), null, 'the framed page loaded');
  await page.goto(served.url);
  assert.ok(await page.isVisible('#Form1'));
  assert.ok(await page.isHidden('#Framed'));
  await page.close();
});

// Makes the browser fail at `where` with a DOMException named `name` and an English message.
async function FailAt(page, where, name) {
  await page.addInitScript(([at, errorName]) => {
    const Fault = () => new DOMException('The request is not allowed by the user agent or the platform.', errorName);
    const picker = window.showSaveFilePicker;
    if (at === 'picker') {
      window.showSaveFilePicker = async () => {
        throw Fault();
      };
    } else if (at === 'open' || at === 'write' || at === 'close') {
      window.showSaveFilePicker = async (options) => {
        const handle = await picker(options);
        return {
          name: handle.name,
          async createWritable(how) {
            if (at === 'open') {
              throw Fault();
            }
            const stream = await handle.createWritable(how);
            return {
              write: async (bytes) => (at === 'write' ? Promise.reject(Fault()) : stream.write(bytes)),
              close: async () => (at === 'close' ? Promise.reject(Fault()) : stream.close()),
              abort: () => stream.abort(),
            };
          },
        };
      };
    } else if (at === 'worker-start') {
      window.Worker = function Worker() {
        throw Fault();
      };
    } else if (at === 'read') {
      Blob.prototype.arrayBuffer = async () => {
        throw Fault();
      };
    } else if (at === 'worker-instance' || at === 'worker-batch') {
      // A real worker whose module cannot be instantiated, or whose coding of a batch throws: the
      // engine's own English reaches the page in its answer.
      const Real = window.Worker;
      window.Worker = class extends Real {
        postMessage(message, transfer) {
          if (at === 'worker-instance' && message.kind === 'start') {
            message = { ...message, module: null };
          } else if (at === 'worker-batch' && message.kind === 'code') {
            message = { ...message, firstNumber: 0.5 };
          }
          super.postMessage(message, transfer);
        }
      };
    } else if (at === 'worker-dies') {
      // A worker whose script fails as it starts, as a blocked or broken one does.
      window.Worker = class extends EventTarget {
        constructor() {
          super();
          setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: `Uncaught ${errorName}`, cancelable: true })), 0);
        }
        postMessage() {}
        terminate() {}
      };
    }
  }, [where, name]);
}

test('the browser\'s errors are said in German, never in its English, and nothing is written', async (t) => {
  const input = join(here, '..', 'data', 'known-answer', 'multi-block.plain');
  const cases = [
    { where: 'picker', name: 'NotAllowedError', text: 'Der Browser hat den Zugriff auf die Datei nicht erlaubt.' },
    { where: 'picker', name: 'SecurityError', text: 'Der Browser hat den Zugriff aus Sicherheitsgründen verweigert.' },
    { where: 'open', name: 'NotAllowedError', text: 'Der Browser hat den Zugriff auf die Datei nicht erlaubt.' },
    { where: 'write', name: 'QuotaExceededError', text: /^Für die Datei ist kein Platz mehr frei/ },
    { where: 'write', name: 'AbortError', text: 'Der Browser hat den Vorgang abgebrochen.' },
    { where: 'close', name: 'QuotaExceededError', text: /^Für die Datei ist kein Platz mehr frei/ },
    { where: 'close', name: 'InvalidStateError', text: 'Die Datei hat sich während des Laufs verändert.' },
    { where: 'write', name: 'OperationError', text: 'Der Browser meldete einen unerwarteten Fehler (OperationError).' },
    { where: 'worker-start', name: 'SecurityError', text: /^Ein Codierer \(Web Worker\) konnte nicht gestartet werden/ },
    { where: 'worker-dies', name: 'SecurityError', text: /^Ein Codierer \(Web Worker\) konnte nicht gestartet werden/ },
    { where: 'worker-instance', name: 'TypeError', text: /^Ein Codierer \(Web Worker\) konnte nicht gestartet werden/ },
    { where: 'worker-batch', name: 'RangeError', text: /^Ein Codierer \(Web Worker\) konnte nicht gestartet werden oder ist ausgefallen/ },
    { where: 'read', name: 'NotReadableError', text: /^Die Datei konnte nicht gelesen werden/ },
    { where: 'read', name: 'NotFoundError', text: /^Die Datei wurde nicht gefunden/ },
  ];
  for (const c of cases) {
    const what = `${c.name} at ${c.where}`;
    await t.test(what, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    web.InterceptFileChooser(page);
    await web.SaveIntoPrivateFiles(page);
    await FailAt(page, c.where, c.name);
    await page.goto(server.url);
    const message = await web.RunThroughPage(page, { command: 'encode', password: 'geheim', input, timeout: 20000 });
    if (typeof c.text === 'string') {
      assert.equal(message.text, c.text, what);
    } else {
      assert.match(message.text, c.text, what);
    }
    assert.doesNotMatch(message.text + message.details, /request|allowed|Uncaught/i, what);
    assert.equal(message.details, 'Es wurde nichts geschrieben.', what);
    await web.BackAtRest(page);
    assert.deepEqual(errors, [], what);
    await context.close();
    });
  }
});
