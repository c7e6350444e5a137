// The page's coder on Node.js keeps kalvero-cli's promises about files, links, signals and
// readers: every case runs against both programs and must come out the same way.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, closeSync, lstatSync, mkdirSync, mkdtempSync, openSync, readdirSync,
  readFileSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

const pageFolder = resolve(process.env.KALVERO_WEB_PAGE ?? 'build/release/web');
const cli = resolve(process.env.KALVERO_CLI ?? 'build/release/cli/kalvero-cli');
const node = process.execPath;
const programs = {
  'kalvero-cli': { command: cli, prefix: [], says: 'kalvero-cli: ' },
  'kalvero-node': { command: node, prefix: [join(pageFolder, 'kalvero-node.mjs')], says: 'kalvero-node: ' },
};
const BlockSize = 10111;

let scratch;
before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'kalvero-node-'));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

// A folder of its own per program and case, holding the input and the password file.
function Workspace(label) {
  const folder = join(scratch, label.replace(/[^a-z0-9-]/gi, '_'));
  mkdirSync(folder);
  const input = join(folder, 'plain');
  writeFileSync(input, Buffer.from('Ein Brief an Jürgen.\n'.repeat(2000)));
  const password = join(folder, 'pw');
  writeFileSync(password, 'geheim\n');
  return { folder, input, password, file: (name) => join(folder, name) };
}

function Run(program, args, options = {}) {
  const { command, prefix } = programs[program];
  return spawnSync(command, [...prefix, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

// The coded bytes of `input` as kalvero-cli writes them.
function Coded(input, password) {
  return execFileSync(cli, ['encode', '--password-file', password, input, '-'], { stdio: ['ignore', 'pipe', 'inherit'] });
}

function Entries(folder) {
  return readdirSync(folder).sort();
}

test('an output that exists, or a link that leads nowhere, is refused and left as it is', () => {
  const cases = [
    { what: 'an existing file without -f', force: false, make: (w) => writeFileSync(w.file('out'), 'alt'),
      says: /Die Datei „.*out“ existiert schon; mit -f wird sie ersetzt\./ },
    { what: 'a dangling link without -f', force: false, make: (w) => symlinkSync('nirgends', w.file('out')),
      says: /Die Datei „.*out“ existiert schon; mit -f wird sie ersetzt\./ },
    { what: 'a dangling link with -f', force: true, make: (w) => symlinkSync('nirgends', w.file('out')),
      says: /Die Datei „.*out“ ist eine symbolische Verknüpfung, die ins Leere führt; durch sie wird nicht geschrieben\./ },
  ];
  for (const program of Object.keys(programs)) {
    for (const c of cases) {
      const label = `${program}: ${c.what}`;
      const w = Workspace(label);
      c.make(w);
      const before = Entries(w.folder);
      const kept = lstatSync(w.file('out')).isSymbolicLink() ? readlinkSync(w.file('out')) : readFileSync(w.file('out'), 'utf8');
      const result = Run(program, ['encode', ...(c.force ? ['-f'] : []), '--password-file', w.password, w.input, w.file('out')]);
      assert.equal(result.status, 1, `${label}: ${result.stderr}`);
      assert.ok(result.stderr.startsWith(programs[program].says), label);
      assert.match(result.stderr, c.says, label);
      assert.deepEqual(Entries(w.folder), before, label);
      assert.equal(lstatSync(w.file('out')).isSymbolicLink() ? readlinkSync(w.file('out')) : readFileSync(w.file('out'), 'utf8'), kept, label);
    }
  }
});

test('with -f a link stays a link and its target takes the coded bytes, keeping its permissions', () => {
  for (const program of Object.keys(programs)) {
    const w = Workspace(`${program}-link`);
    mkdirSync(w.file('elsewhere'));
    const target = w.file('elsewhere/target');
    writeFileSync(target, 'alt');
    chmodSync(target, 0o640);
    symlinkSync(target, w.file('out'));
    const result = Run(program, ['encode', '-f', '--password-file', w.password, w.input, w.file('out')]);
    assert.equal(result.status, 0, `${program}: ${result.stderr}`);
    assert.equal(readlinkSync(w.file('out')), target, program);
    assert.deepEqual(readFileSync(target), Coded(w.input, w.password), program);
    assert.equal(statSync(target).mode & 0o7777, 0o640, program);
    assert.deepEqual(Entries(w.file('elsewhere')), ['target'], program);
  }
});

test('a missing input or a folder as input is said in German, without a stack trace', () => {
  const cases = [
    { what: 'missing input', input: (w) => w.file('fehlt'),
      says: /Die Datei „.*fehlt“ konnte nicht geöffnet werden: Die Datei oder ein Ordner auf dem Weg dorthin existiert nicht\./ },
    { what: 'a folder as input', input: (w) => w.folder,
      says: /konnte nicht gelesen werden: Das ist ein Ordner, keine Datei\./ },
    { what: 'missing password file', input: (w) => w.input, password: (w) => w.file('kein-pw'),
      says: /Die Datei „.*kein-pw“ konnte nicht geöffnet werden/ },
  ];
  for (const program of Object.keys(programs)) {
    for (const c of cases) {
      const label = `${program}: ${c.what}`;
      const w = Workspace(label);
      const password = c.password ? c.password(w) : w.password;
      const result = Run(program, ['encode', '--password-file', password, c.input(w), w.file('out')]);
      assert.equal(result.status, 1, `${label}: ${result.stderr}`);
      assert.match(result.stderr, c.says, label);
      assert.equal(result.stderr.split('\n').filter(Boolean).length, 1, `${label}: ${result.stderr}`);
      assert.doesNotMatch(result.stderr, /^\s+at |Error:/m, label);
      assert.deepEqual(Entries(w.folder), ['plain', 'pw'], label);
    }
  }
});

test('a reader that goes away ends the run by SIGPIPE, status 141 in a shell, and silently', () => {
  for (const program of Object.keys(programs)) {
    const w = Workspace(`${program}-reader`);
    writeFileSync(w.input, Buffer.alloc(64 * 1024 * 1024));
    const { command, prefix } = programs[program];
    const line = [command, ...prefix, 'encode', '--password-file', w.password, w.input, '-']
      .map((part) => `'${part}'`).join(' ');
    const result = spawnSync('bash', ['-c', `${line} | head -c 10 >/dev/null; echo "\${PIPESTATUS[0]}"`], { encoding: 'utf8' });
    assert.equal(result.stdout.trim(), '141', `${program}: ${result.stderr}`);
    assert.equal(result.stderr, '', program);
  }
});

// The descriptors of `pid` that lead to a file in `folder` other than those named in `known`.
function OpenOutputs(pid, folder, known) {
  const outputs = [];
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    let target;
    try {
      target = readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;
    }
    if (target.startsWith(folder + '/') && !known.includes(target)) {
      outputs.push({ target, status: statSync(`/proc/${pid}/fd/${fd}`) });
    }
  }
  return outputs;
}

test('SIGINT, SIGTERM or SIGHUP during a decode leaves neither the text decoded so far nor a damaged old file', async () => {
  for (const program of Object.keys(programs)) {
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
      const label = `${program}: ${signal}`;
      const w = Workspace(label);
      const fifo = w.file('fifo');
      execFileSync('mkfifo', [fifo]);
      writeFileSync(w.file('out'), 'alt');
      chmodSync(w.file('out'), 0o644);
      const { command, prefix } = programs[program];
      const child = spawn(command, [...prefix, 'decode', '-f', '--password-file', w.password, fifo, w.file('out')],
        { stdio: ['ignore', 'ignore', 'pipe'] });
      const ended = new Promise((done) => child.on('exit', (status, bySignal) => done({ status, bySignal })));
      // Opening the FIFO waits for the program to open its end for reading.
      const writer = openSync(fifo, 'w');
      writeSync(writer, Buffer.alloc(3 * BlockSize, 0x41));
      // The run holds the text decoded so far in a file of its own: one without a name, or a
      // private one while it grows.
      let partial = [];
      for (let i = 0; i < 500 && !partial.some((p) => p.status.size >= BlockSize); ++i) {
        await sleep(20);
        partial = OpenOutputs(child.pid, w.folder, [fifo, w.password]);
      }
      assert.ok(partial.length > 0, `${label}: no output in progress`);
      for (const { target, status } of partial.filter((p) => !p.target.endsWith(' (deleted)'))) {
        assert.equal(status.mode & 0o077, 0, `${label}: ${target} has mode ${(status.mode & 0o777).toString(8)}`);
      }
      child.kill(signal);
      const { bySignal } = await ended;
      closeSync(writer);
      assert.equal(bySignal, signal, label);
      assert.deepEqual(Entries(w.folder), ['fifo', 'out', 'plain', 'pw'], label);
      assert.equal(readFileSync(w.file('out'), 'utf8'), 'alt', label);
    }
  }
});
