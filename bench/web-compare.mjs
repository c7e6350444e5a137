// The web page in headless Chromium beside kalvero-cli and beside a plain copy of the same file
// through the same browser APIs (the browser's own limit), the run with each number of workers,
// the download path's memory, and one worker's time per block beside the native portable
// kernels; prints Markdown tables. Run through bench/web-compare, which passes the paths. No
// figure here is checked by any test.
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { join, resolve } from 'node:path';

import * as web from '../tests/web/support.mjs';

const [mib, folder, runs] = [Number(process.env.MIB), process.env.FOLDER, Number(process.env.RUNS)];
const cli = process.env.KALVERO_CLI;
const BlockSize = 10111;
const fileBytes = mib * 1024 * 1024;

function Seconds(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function Best(count, run) {
  let best = Infinity;
  for (let i = 0; i < count; ++i) {
    best = Math.min(best, await run());
  }
  return best;
}

// Random bytes, made once; the page and kalvero-cli read the same file.
const input = join(folder, `kalvero-web-bench-${mib}`);
const random = openSync('/dev/urandom', 'r');
const file = openSync(input, 'w');
const chunk = Buffer.alloc(1024 * 1024);
for (let i = 0; i < mib; ++i) {
  readSync(random, chunk);
  writeSync(file, chunk);
}
closeSync(file);
closeSync(random);
const password = join(folder, 'kalvero-web-bench.pw');
writeFileSync(password, 'Benchmark\n');
const blocks = Math.ceil(fileBytes / BlockSize);

const cliToFile = await Best(runs, () => Seconds(() => execFileSync(cli,
  ['encode', '-f', '--password-file', password, input, input + '.kal'], { stdio: 'ignore' })));
const cliToNull = await Best(runs, () => Seconds(() => execFileSync(cli,
  ['encode', '-f', '--password-file', password, input, '/dev/null'], { stdio: 'ignore' })));
const portable = await Best(runs, () => Seconds(() => spawnSync(cli,
  ['encode', '--threads', '1', '-f', '--password-file', password, input, '/dev/null'],
  { stdio: 'ignore', env: { ...process.env, KALVERO_PORTABLE_CIPHER: '1' } })));

// A profile on disk, so that the origin-private file system is one on disk as well.
const profile = mkdtempSync(join(folder, 'kalvero-web-bench-profile-'));
const browser = await web.LaunchWithProfile(profile);
const server = await web.ServePage();

// A page whose save picker gives a file of the origin-private file system, or a writer that
// drops the bytes; `cores` (when given) is what the page is told of the processor's threads, so
// that it starts no more than cores - 1 workers.
async function OpenPage({ discard = false, cores = null } = {}) {
  const page = await browser.newPage();
  web.InterceptFileChooser(page);
  if (discard) {
    await page.addInitScript(() => {
      window.showSaveFilePicker = async () => ({
        name: 'verworfen',
        createWritable: async () => ({ write: async () => {}, close: async () => {}, abort: async () => {} }),
      });
    });
  } else {
    await web.SaveIntoPrivateFiles(page);
  }
  if (cores !== null) {
    await page.addInitScript((count) => {
      Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => count });
    }, cores);
  }
  // The press of the save box's button and the opening of the end message, on the page's own
  // clock, as the plain copy is timed: neither counts the driver's round trips.
  await page.addInitScript(() => {
    addEventListener('DOMContentLoaded', () => {
      const box = document.getElementById('Prompt');
      document.getElementById('PromptYes').addEventListener('click', () => {
        window.kalveroPressed ??= performance.now();
      });
      new MutationObserver(() => {
        if (box.open && document.getElementById('PromptYes').textContent === 'OK') {
          window.kalveroEnded ??= performance.now();
        }
      }).observe(box, { attributes: true, attributeFilter: ['open'] });
    });
  });
  // Each worker the page starts, counted.
  await page.addInitScript(() => {
    const Original = window.Worker;
    window.kalveroWorkersStarted = 0;
    window.Worker = function Worker(...args) {
      ++window.kalveroWorkersStarted;
      return new Original(...args);
    };
  });
  await page.goto(server.url);
  return page;
}

// The page from the press of its save button to the end message.
async function PageRun(options) {
  const page = await OpenPage(options);
  await page.fill('#Edit1', 'Benchmark');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(input);
  await page.fill('#PromptField', 'Benchmark');
  await page.click('#PromptYes');
  await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")', { timeout: 600000 });
  const seconds = await page.evaluate(() => (window.kalveroEnded - window.kalveroPressed) / 1000);
  const text = await page.textContent('#PromptText');
  if (text !== 'verschlüsselung beendet!') {
    throw new Error(`the page said: ${text}`);
  }
  const workers = await page.evaluate(() => window.kalveroWorkersStarted);
  await page.close();
  return { seconds, workers };
}

async function BestRun(count, options) {
  let best = null;
  for (let i = 0; i < count; ++i) {
    const run = await PageRun(options);
    if (best === null || run.seconds < best.seconds) {
      best = run;
    }
  }
  return best;
}

// The same file read in slices and written to a file of the origin-private file system through
// the same picker and stream, in pieces of the page's size, one read ahead: the browser's own
// limit for what the page does.
async function PlainCopy() {
  const page = await OpenPage();
  await page.setInputFiles('#OpenDialog1', input);
  const seconds = await page.evaluate(async () => {
    const file = document.getElementById('OpenDialog1').files[0];
    const piece = 8 * 1024 * 1024;
    const start = performance.now();
    const handle = await window.showSaveFilePicker({ suggestedName: 'kopie' });
    const writable = await handle.createWritable({ keepExistingData: false });
    let next = file.slice(0, piece).arrayBuffer();
    for (let at = 0; at < file.size; at += piece) {
      const bytes = await next;
      next = file.slice(at + piece, at + 2 * piece).arrayBuffer();
      await writable.write(new Uint8Array(bytes));
    }
    await writable.close();
    return (performance.now() - start) / 1000;
  });
  await page.close();
  return seconds;
}

// The copy and the page in turns, so that both meet the same load; the best of each counts, and
// the middle one of the ratios of each pair.
const pairs = [];
for (let i = 0; i < runs; ++i) {
  pairs.push({ copy: await PlainCopy(), page: await PageRun({}) });
}
const copy = Math.min(...pairs.map((p) => p.copy));
const pageToFile = pairs.map((p) => p.page).reduce((a, b) => (b.seconds < a.seconds ? b : a));
const ratios = pairs.map((p) => p.page.seconds / p.copy).sort((a, b) => a - b);
const middleRatio = ratios[Math.floor(ratios.length / 2)];
const pageToNothing = await BestRun(runs, { discard: true });
const cores = Number(execFileSync('nproc', { encoding: 'utf8' }));
const counts = [...new Set([1, 2, 3, 4, 6, 8, cores - 1].filter((n) => n >= 1 && n <= cores - 1))];
const byWorkers = [];
for (const n of counts) {
  byWorkers.push({ limit: n, ...(await BestRun(runs, { cores: n + 1 })) });
}

// One worker with one module instance, handed every batch of the file in turn.
const workerPage = await browser.newPage();
await workerPage.goto(server.url);
const worker = await Best(runs, () => workerPage.evaluate(async (count) => {
  const module = KalveroCoding.CompileModule(KalveroBuild);
  const one = new Worker(URL.createObjectURL(new Blob([KalveroWorkerSource], { type: 'text/javascript' })));
  one.postMessage({ kind: 'start', module, codePoints: Uint32Array.from([...'Benchmark'].map((c) => c.codePointAt(0))), encode: true });
  const perBatch = 128;
  const start = performance.now();
  await new Promise((done) => {
    let next = 0;
    const send = (buffer) => {
      const index = next++;
      one.postMessage({ kind: 'code', index, firstNumber: 1 + index * perBatch, buffer }, [buffer]);
    };
    one.onmessage = (event) => {
      if (event.data.kind === 'coded') {
        next * perBatch >= count ? done() : send(event.data.buffer);
      }
    };
    send(new ArrayBuffer(perBatch * 10111));
  });
  one.terminate();
  return (performance.now() - start) / 1000;
}, blocks));
await browser.close();

// The download path (no File System Access API): the memory of the browser's processes while
// the page codes the file and offers it, sampled every 20 ms; the page's own process is the
// renderer.
function Descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc').filter((e) => /^\d+$/.test(e))) {
    try {
      const parent = Number(/^PPid:\s+(\d+)/m.exec(readFileSync(`/proc/${entry}/status`, 'utf8'))[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone
    }
  }
  const all = [];
  const walk = (p) => (children.get(p) ?? []).forEach((c) => { all.push(c); walk(c); });
  walk(pid);
  return all;
}

function Resident(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0);
    // Without the files mapped from disk: the process's own memory and shared memory.
    return (kib('RssAnon') + kib('RssShmem')) * 1024;
  } catch {
    return 0;
  }
}

function Kind(pid) {
  try {
    return /--type=([a-z-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1] ?? 'browser';
  } catch {
    return 'gone';
  }
}

async function DownloadMemory() {
  // The browser's own process is the one started with this profile; the rest are its children.
  const own = resolve(mkdtempSync(join(folder, 'kalvero-web-bench-download-')));
  const context = await web.LaunchWithProfile(own);
  const root = Number(readdirSync('/proc').filter((e) => /^\d+$/.test(e)).find((pid) => {
    try {
      const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      return line.includes(`--user-data-dir=${own}`) && !line.includes('--type=');
    } catch {
      return false;
    }
  }));
  const page = await context.newPage();
  web.InterceptFileChooser(page);
  await page.addInitScript(() => {
    delete window.showSaveFilePicker;
  });
  await page.goto(server.url);
  const sample = () => {
    const processes = [root, ...Descendants(root)].map((pid) => ({ kind: Kind(pid), bytes: Resident(pid) }));
    return {
      renderer: Math.max(0, ...processes.filter((p) => p.kind === 'renderer').map((p) => p.bytes)),
      all: processes.reduce((sum, p) => sum + p.bytes, 0),
    };
  };
  const before = sample();
  const peak = { ...before };
  const timer = setInterval(() => {
    const now = sample();
    peak.renderer = Math.max(peak.renderer, now.renderer);
    peak.all = Math.max(peak.all, now.all);
  }, 20);
  const download = page.waitForEvent('download');
  await page.fill('#Edit1', 'Benchmark');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(input);
  await page.fill('#PromptField', 'Benchmark');
  await page.click('#PromptYes');
  await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")', { timeout: 600000 });
  const saved = join(folder, 'kalvero-web-bench-download.kal');
  await (await download).saveAs(saved);
  clearInterval(timer);
  const same = readFileSync(saved).equals(readFileSync(input + '.kal'));
  rmSync(saved, { force: true });
  await context.close();
  rmSync(own, { recursive: true, force: true });
  return { before, peak, same };
}
const memory = await DownloadMemory();
server.close();
rmSync(profile, { recursive: true, force: true });
rmSync(input, { force: true });
rmSync(input + '.kal', { force: true });

const s = (seconds) => `${seconds.toFixed(3)} s`;
const perBlock = (seconds) => `${(seconds / blocks * 1e6).toFixed(1)} µs per block`;
const MiB = (bytes) => `${(bytes / 1048576).toFixed(0)} MiB`;
console.log(`| run | the page (Chromium, ${web.ChromiumPath()}) | beside | ratio | goal | met |`);
console.log('|---|---|---|---|---|---|');
console.log(`| encode ${mib} MiB to a file | ${s(pageToFile.seconds)} (${pageToFile.workers} workers) | ${s(copy)} (a plain copy through the same APIs) | ${(pageToFile.seconds / copy).toFixed(2)}× the time (${middleRatio.toFixed(2)}× in the middle pair of ${runs}) | ≤ 1.1× | ${pageToFile.seconds <= 1.1 * copy ? 'yes' : 'no'} |`);
console.log(`| encode ${mib} MiB to a file | ${s(pageToFile.seconds)} | ${s(cliToFile)} (kalvero-cli) | ${(pageToFile.seconds / cliToFile).toFixed(2)}× the time | ≤ 3× | ${pageToFile.seconds <= 3 * cliToFile ? 'yes' : 'no'} |`);
console.log(`| encode ${mib} MiB, bytes dropped | ${s(pageToNothing.seconds)} (${pageToNothing.workers} workers) | ${s(cliToNull)} (kalvero-cli to /dev/null) | ${(pageToNothing.seconds / cliToNull).toFixed(2)}× the time |  |  |`);
console.log(`| one worker / one thread, portable kernels | ${perBlock(worker)} | ${perBlock(portable)} (KALVERO_PORTABLE_CIPHER=1, --threads 1, to /dev/null) | ${(worker / portable).toFixed(2)}× the time | ≤ 2× | ${worker <= 2 * portable ? 'yes' : 'no'} |`);
console.log(`| download of ${mib} MiB, the page's process at its peak | ${MiB(memory.peak.renderer)} (${MiB(memory.before.renderer)} at rest) | the file, ${MiB(fileBytes)} | ${((memory.peak.renderer - memory.before.renderer) / fileBytes).toFixed(2)}× the file above rest | ≤ 1.2× | ${memory.peak.renderer - memory.before.renderer <= 1.2 * fileBytes ? 'yes' : 'no'} |`);
console.log(`| download of ${mib} MiB, all the browser's processes at their peak | ${MiB(memory.peak.all)} (${MiB(memory.before.all)} at rest) | the file, ${MiB(fileBytes)} | ${((memory.peak.all - memory.before.all) / fileBytes).toFixed(2)}× the file above rest |  | ${memory.same ? 'bytes as kalvero-cli' : 'BYTES DIFFER'} |`);
console.log();
console.log(`| workers at most (cores - 1 told) | workers started | encode ${mib} MiB to a file |`);
console.log('|---|---|---|');
for (const row of byWorkers) {
  console.log(`| ${row.limit} | ${row.workers} | ${s(row.seconds)} |`);
}
