// How many workers a run starts: as many as keep up with the browser's reading and writing, more
// only while coding holds the run back. Reading, coding or writing is made the slow part by
// holding each of its steps until the rest of the run has nothing left to do, so no clock decides.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as web from './support.mjs';

// What the page is told of the processor: at most one worker per thread less one.
const Threads = 5;

// The browser, the page's server and a scratch folder for this file's tests.
const session = web.PageSession();

// A page whose reads (Blob.arrayBuffer), workers' coded answers and writes are counted, and whose
// steps of kind `slow` ('read', 'code' or 'write') each wait in window.kalveroSteps.held until the
// test lets the oldest one go. The save picker's file drops its bytes and counts them.
async function OpenPage(slow) {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  web.InterceptFileChooser(page);
  await page.addInitScript(([held, threads]) => {
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => threads });
    const steps = { held: [], pending: 0, workers: 0, written: 0 };
    window.kalveroSteps = steps;
    // Runs `step` (a function returning a promise) now, or once the test lets it go.
    const Step = (kind, step) => {
      ++steps.pending;
      const started = kind === held ? new Promise((go) => steps.held.push(go)).then(step) : step();
      return started.finally(() => --steps.pending);
    };
    const read = Blob.prototype.arrayBuffer;
    Blob.prototype.arrayBuffer = function arrayBuffer() {
      return Step('read', () => read.call(this));
    };
    const Real = window.Worker;
    window.Worker = class extends Real {
      constructor(...args) {
        super(...args);
        ++steps.workers;
        this.answers = new Map();
        super.onmessage = (event) => this.answers.get(event.data.index)?.(event) ?? this.handler?.(event);
      }
      set onmessage(handler) {
        this.handler = handler;
      }
      get onmessage() {
        return this.handler;
      }
      // A batch's coding is one step, from its message to its answer's arrival at the page.
      postMessage(message, transfer) {
        if (message.kind !== 'code') {
          super.postMessage(message, transfer);
          return;
        }
        Step('code', () => new Promise((answered) => {
          this.answers.set(message.index, answered);
          super.postMessage(message, transfer);
        })).then((event) => {
          this.answers.delete(message.index);
          this.handler(event);
        });
      }
    };
    window.showSaveFilePicker = async () => ({
      name: 'verworfen.kal',
      createWritable: async () => ({
        write: (bytes) => Step('write', async () => {
          steps.written += bytes.byteLength;
        }),
        close: async () => {},
        abort: async () => {},
      }),
    });
  }, [slow, Threads]);
  await page.goto(session.server.url);
  return { page, errors, close: () => context.close() };
}

test('a run starts as many workers as keep up: two while reading or writing is slower, more while coding holds it back', async () => {
  // Enough batches of whole blocks for the pool to grow to its limit while coding is slow.
  const input = join(session.work.folder, 'viele-stapel.bin');
  const size = 80 * 1024 * 1024 + 3;
  writeFileSync(input, web.PatternBytes(size));
  const cases = [
    { slow: 'write', workers: 2 },
    { slow: 'read', workers: 2 },
    { slow: 'code', workers: Threads - 1 },
  ];
  for (const c of cases) {
    const what = `${c.slow} slowest`;
    const { page, errors, close } = await OpenPage(c.slow);
    await page.fill('#Edit1', 'stapel');
    const chooser = page.waitForEvent('filechooser');
    await page.click('#SpeedButton1');
    await (await chooser).setFiles(input);
    await page.fill('#PromptField', 'stapel');
    await page.click('#PromptYes');
    // One held step at a time, once nothing else is under way.
    for (;;) {
      const state = await page.waitForFunction(() => {
        const { held, pending } = window.kalveroSteps;
        const ended = document.getElementById('Prompt').open &&
          document.getElementById('PromptYes').textContent === 'OK';
        return ended ? 'ended' : held.length > 0 && pending === held.length && 'held';
      }, null, { timeout: 60000 });
      if ((await state.jsonValue()) === 'ended') {
        break;
      }
      await page.evaluate(() => window.kalveroSteps.held.shift()());
    }
    assert.equal(await page.textContent('#PromptText'), 'verschlüsselung beendet!', what);
    const steps = await page.evaluate(() => window.kalveroSteps);
    assert.equal(steps.written, size, what);
    assert.equal(steps.workers, c.workers, what);
    assert.deepEqual(errors, [], what);
    await close();
  }
});
