#!/usr/bin/env node
// The page's WebAssembly coder on Node.js, for scripts and tests: codes one file as kalvero-cli
// does. Usage: kalvero-node.mjs encode|decode [-f] --password-file PW INPUT OUTPUT (- for
// standard output)
import { closeSync, existsSync, fstatSync, openSync, readFileSync, readSync, renameSync, rmSync,
  writeSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
for (const script of ['kalvero-wasm.js', 'kalvero-coder.js']) {
  vm.runInThisContext(readFileSync(join(here, script), 'utf8'), { filename: script });
}
const { KalveroBuild, KalveroCoding } = globalThis;

const usage = 'Aufruf: kalvero-node.mjs encode|decode [-f] --password-file DATEI EINGABE AUSGABE';

function Fail(message, status) {
  process.stderr.write(`kalvero-node: ${message}\n`);
  process.exit(status);
}

function ParseArguments(args) {
  const options = { force: false, passwordFile: null, files: [] };
  const [command, ...rest] = args;
  if (command !== 'encode' && command !== 'decode') {
    Fail(usage, 2);
  }
  options.encode = command === 'encode';
  for (let i = 0; i < rest.length; ++i) {
    const arg = rest[i];
    if (arg === '-f' || arg === '--force') {
      options.force = true;
    } else if (arg === '--password-file') {
      options.passwordFile = rest[++i];
    } else if (arg.startsWith('--password-file=')) {
      options.passwordFile = arg.slice('--password-file='.length);
    } else if (arg.startsWith('-') && arg !== '-') {
      Fail(`unbekannte Option ${arg}\n${usage}`, 2);
    } else {
      options.files.push(arg);
    }
  }
  if (!options.passwordFile || options.files.length !== 2) {
    Fail(usage, 2);
  }
  return options;
}

// Batches of whole blocks, as the page reads them.
const BlocksPerBatch = 64;

// Reads `from` to its end in batches, codes them and writes them to `to`.
function CodeStream(coder, encode, from, to) {
  const batch = new Uint8Array(BlocksPerBatch * coder.blockSize);
  for (let number = 1; ;) {
    let filled = 0;
    for (let got = 1; got > 0 && filled < batch.length; filled += got) {
      got = readSync(from, batch, filled, batch.length - filled, null);
    }
    if (filled === 0) {
      return;
    }
    const bytes = batch.subarray(0, filled);
    coder.Code(encode, number, bytes);
    for (let written = 0; written < bytes.length;) {
      written += writeSync(to, bytes, written);
    }
    number += Math.ceil(filled / coder.blockSize);
    if (filled < batch.length) {
      return;
    }
  }
}

function CodeFile(options) {
  let coder;
  try {
    const password = KalveroCoding.PasswordFromFileBytes(readFileSync(options.passwordFile));
    coder = new KalveroCoding.BlockCoder(KalveroCoding.CompileModule(KalveroBuild),
      KalveroCoding.PasswordCodePoints(password, KalveroBuild.defaultPassword));
  } catch (error) {
    Fail(error.message, error instanceof KalveroCoding.PasswordRefused ? 2 : 1);
  }
  const [input, output] = options.files;
  if (output === '-') {
    CodeStream(coder, options.encode, openSync(input, 'r'), 1);
    return;
  }
  if (existsSync(output) && !options.force) {
    Fail(`${output} existiert schon (-f ersetzt es)`, 2);
  }
  // Written beside the output under a hidden name and renamed over it once complete.
  const partial = join(dirname(output), `.${basename(output)}.kalvero-node-${process.pid}`);
  const from = openSync(input, 'r');
  let to = -1;
  try {
    to = openSync(partial, 'wx', fstatSync(from).mode & 0o666);
    CodeStream(coder, options.encode, from, to);
    closeSync(to);
    to = -1;
    renameSync(partial, output);
  } catch (error) {
    if (to >= 0) {
      closeSync(to);
    }
    rmSync(partial, { force: true });
    Fail(error.message, 1);
  } finally {
    closeSync(from);
    coder.Dispose();
  }
}

CodeFile(ParseArguments(process.argv.slice(2)));
