// The web page in headless Chromium beside kalvero-cli on one generated file, and one worker's
// time per block beside the native portable kernels; prints a Markdown table. Run through
// bench/web-compare, which passes the paths. No timing here is checked by any test.
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import * as web from '../tests/web/support.mjs';

const [mib, folder, runs] = [Number(process.env.MIB), process.env.FOLDER, Number(process.env.RUNS)];
const cli = process.env.KALVERO_CLI;
const BlockSize = 10111;

function Seconds(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e9;
}

async function SecondsAsync(run) {
  const start = process.hrtime.bigint();
  await run();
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
const blocks = Math.ceil(mib * 1024 * 1024 / BlockSize);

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

// The page from the press of its save button to the end message: into a file of the
// origin-private file system (written through the browser's process as a picked file is), and
// into a writer that drops the bytes.
async function PageRun(discard) {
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
  await page.goto(server.url);
  await page.fill('#Edit1', 'Benchmark');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(input);
  await page.fill('#PromptField', 'Benchmark');
  const seconds = await SecondsAsync(async () => {
    await page.click('#PromptYes');
    await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")', { timeout: 600000 });
  });
  const text = await page.textContent('#PromptText');
  if (text !== 'verschlüsselung beendet!') {
    throw new Error(`the page said: ${text}`);
  }
  await page.close();
  return seconds;
}
const pageToFile = await Best(runs, () => PageRun(false));
const pageToNothing = await Best(runs, () => PageRun(true));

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
server.close();
rmSync(profile, { recursive: true, force: true });
rmSync(input, { force: true });
rmSync(input + '.kal', { force: true });

const ms = (s) => `${s.toFixed(3)} s`;
const perBlock = (s) => `${(s / blocks * 1e6).toFixed(1)} µs per block`;
console.log(`| run | the page (Chromium, ${web.ChromiumPath()}) | kalvero-cli | ratio | goal | met |`);
console.log('|---|---|---|---|---|---|');
console.log(`| encode ${mib} MiB to a file | ${ms(pageToFile)} | ${ms(cliToFile)} | ${(pageToFile / cliToFile).toFixed(2)}× the time | ≤ 3× | ${pageToFile <= 3 * cliToFile ? 'yes' : 'no'} |`);
console.log(`| encode ${mib} MiB, bytes dropped | ${ms(pageToNothing)} | ${ms(cliToNull)} (to /dev/null) | ${(pageToNothing / cliToNull).toFixed(2)}× the time |  |  |`);
console.log(`| one worker / one thread, portable kernels | ${perBlock(worker)} | ${perBlock(portable)} (KALVERO_PORTABLE_CIPHER=1, --threads 1, to /dev/null) | ${(worker / portable).toFixed(2)}× the time | ≤ 2× | ${worker <= 2 * portable ? 'yes' : 'no'} |`);
