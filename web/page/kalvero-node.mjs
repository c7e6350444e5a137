#!/usr/bin/env node
// The page's WebAssembly coder on Node.js, for scripts and tests: codes one file as kalvero-cli
// does, with its promises: the result is written under a private hidden name beside the output
// and put in place only when complete; SIGINT, SIGTERM and SIGHUP remove it; nothing is written
// through a link that leads nowhere; a reader gone ends the run by SIGPIPE.
// Usage: kalvero-node.mjs encode|decode [-f] --password-file PW INPUT OUTPUT (- for standard
// output)
import { closeSync, fchmodSync, fstatSync, fsyncSync, lstatSync, openSync, readFileSync,
  realpathSync, renameSync, rmSync, statSync, write } from 'node:fs';
import { open } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import vm from 'node:vm';

const here = dirname(fileURLToPath(import.meta.url));
for (const script of ['kalvero-wasm.js', 'kalvero-coder.js', 'kalvero-names.js']) {
  vm.runInThisContext(readFileSync(join(here, script), 'utf8'), { filename: script });
}
const { KalveroBuild, KalveroCoding, KalveroNames } = globalThis;
const Quoted = KalveroNames.QuotedName;

const usage = 'Aufruf: kalvero-node.mjs encode|decode [-f] --password-file DATEI EINGABE AUSGABE';

// Ends the run with a message for the user and a status, never a stack trace.
class Failure extends Error {
  constructor(message, status = 1) {
    super(message);
    this.status = status;
  }
}

// The reasons kalvero-cli gives for the errors a run here can meet.
const Reasons = {
  ENOENT: 'Die Datei oder ein Ordner auf dem Weg dorthin existiert nicht',
  EACCES: 'Zugriff verweigert',
  EPERM: 'Der Vorgang ist nicht erlaubt',
  ENOSPC: 'Auf dem Datenträger ist kein Platz mehr frei',
  EDQUOT: 'Das Speicherkontingent auf dem Datenträger ist erschöpft',
  EISDIR: 'Das ist ein Ordner, keine Datei',
  EROFS: 'Der Datenträger ist schreibgeschützt',
  EIO: 'Ein-/Ausgabefehler beim Zugriff auf den Datenträger',
  EEXIST: 'Eine Datei dieses Namens existiert schon',
  ENOTDIR: 'Ein Teil des Pfades ist kein Ordner',
  ENAMETOOLONG: 'Der Dateiname ist zu lang',
  EMFILE: 'Das Programm hat zu viele Dateien geöffnet',
  ENFILE: 'Im System sind zu viele Dateien geöffnet',
  EXDEV: 'Quelle und Ziel liegen auf verschiedenen Dateisystemen',
  EFBIG: 'Die Datei ist zu groß',
  ELOOP: 'Zu viele symbolische Verknüpfungen im Pfad',
  EBUSY: 'Die Datei oder das Gerät ist belegt',
  ENOMEM: 'Nicht genug Arbeitsspeicher',
  ENXIO: 'Das Gerät ist nicht vorhanden',
  ENODEV: 'Das Gerät ist nicht vorhanden',
};

function Reason(error) {
  return Reasons[error.code] ?? `Unerwarteter Fehler (${error.code ?? error.message})`;
}

// The error of one step on one file, as kalvero-cli words it.
const Steps = {
  open: (name) => `Die Datei ${name} konnte nicht geöffnet werden`,
  read: (name) => `Die Datei ${name} konnte nicht gelesen werden`,
  create: (name) => `Die Datei ${name} konnte nicht angelegt werden`,
  write: (name) => `In die Datei ${name} konnte nicht geschrieben werden`,
  sync: (name) => `Die Datei ${name} konnte nicht vollständig auf den Datenträger geschrieben werden`,
  rename: (name) => `Die fertige Datei konnte nicht unter dem Namen ${name} abgelegt werden`,
};

function FileFailure(step, path, error) {
  return new Failure(`${Steps[step](Quoted(path))}: ${Reason(error)}.`);
}

// A system error as the step's message about `path`; a reader gone stays itself, for the
// SIGPIPE it ends the run with.
function StepError(step, path, error) {
  return error.code && error.code !== 'EPIPE' ? FileFailure(step, path, error) : error;
}

function Step(step, path, action) {
  try {
    return action();
  } catch (error) {
    throw StepError(step, path, error);
  }
}

async function StepAsync(step, path, action) {
  try {
    return await action();
  } catch (error) {
    throw StepError(step, path, error);
  }
}

function ParseArguments(args) {
  const options = { force: false, passwordFile: null, files: [] };
  const [command, ...rest] = args;
  if (command !== 'encode' && command !== 'decode') {
    throw new Failure(usage, 2);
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
      throw new Failure(`unbekannte Option ${Quoted(arg)}\n${usage}`, 2);
    } else {
      options.files.push(arg);
    }
  }
  if (!options.passwordFile || options.files.length !== 2) {
    throw new Failure(usage, 2);
  }
  return options;
}

// The hidden file while it exists, for the clean-up on a signal.
let partial = null;

// A signal that ends the run removes the hidden file and then ends the process by that same
// signal, as if it had not been caught.
function RemovePartialOnSignals() {
  const signals = ['SIGINT', 'SIGTERM', 'SIGHUP'];
  for (const signal of signals) {
    process.on(signal, () => {
      if (partial !== null) {
        rmSync(partial, { force: true });
      }
      for (const each of signals) {
        process.removeAllListeners(each);
      }
      process.kill(process.pid, signal);
    });
  }
}

// Node ignores SIGPIPE; without a listener the signal's default comes back and ends the
// process as it ends kalvero-cli.
function EndBySigpipe() {
  const nothing = () => {};
  process.on('SIGPIPE', nothing);
  process.removeListener('SIGPIPE', nothing);
  process.kill(process.pid, 'SIGPIPE');
}

// Batches of whole blocks, as the page reads them.
const BlocksPerBatch = 64;
const writeAt = promisify(write);

// Reads `from` to its end in batches, codes them and hands each to `put`. The reads wait on
// the thread pool, so that a signal is taken while a slow input (a FIFO) holds the run.
async function CodeStream(coder, encode, from, inputName, put) {
  const batch = new Uint8Array(BlocksPerBatch * coder.blockSize);
  for (let number = 1; ;) {
    let filled = 0;
    for (let got = 1; got > 0 && filled < batch.length; filled += got) {
      ({ bytesRead: got } = await StepAsync('read', inputName,
        () => from.read(batch, filled, batch.length - filled, null)));
    }
    if (filled === 0) {
      return;
    }
    const bytes = batch.subarray(0, filled);
    coder.Code(encode, number, bytes);
    await put(bytes);
    number += Math.ceil(filled / coder.blockSize);
    if (filled < batch.length) {
      return;
    }
  }
}

async function WriteAll(descriptor, bytes) {
  for (let written = 0; written < bytes.length;) {
    written += (await writeAt(descriptor, bytes, written, bytes.length - written, null)).bytesWritten;
  }
}

// Where the result goes and with which permissions: a new file takes the input's, a replaced
// one keeps its own; a link with -f leads to its target, which is replaced in place.
function OutputPlace(output, force, inputMode) {
  let own;
  try {
    own = lstatSync(output);
  } catch (error) {
    if (error.code === 'ENOENT') {
      return { path: output, mode: inputMode & ~process.umask() & 0o7777, direct: false };
    }
    throw FileFailure('open', output, error);
  }
  if (!force) {
    throw new Failure(`Die Datei ${Quoted(output)} existiert schon; mit -f wird sie ersetzt.`);
  }
  let path = output;
  if (own.isSymbolicLink()) {
    try {
      path = realpathSync(output);
    } catch (error) {
      if (error.code !== 'ENOENT') {
        throw FileFailure('open', output, error);
      }
      throw new Failure(`Die Datei ${Quoted(output)} ist eine symbolische Verknüpfung, die ins ` +
        'Leere führt; durch sie wird nicht geschrieben.');
    }
  }
  const target = Step('open', output, () => statSync(path));
  // A device or a FIFO is written into; it cannot be replaced by a file.
  return { path, mode: target.mode & 0o7777, direct: !target.isFile() };
}

async function CodeFile(options) {
  const [input, output] = options.files;
  const from = await StepAsync('open', input, () => open(input, 'r'));
  try {
    const inputStatus = await StepAsync('read', input, () => from.stat());
    if (inputStatus.isDirectory()) {
      throw FileFailure('read', input, { code: 'EISDIR' });
    }
    const password = KalveroCoding.PasswordFromFileBytes(
      Step('open', options.passwordFile, () => readFileSync(options.passwordFile)));
    const coder = new KalveroCoding.BlockCoder(KalveroCoding.CompileModule(KalveroBuild),
      KalveroCoding.PasswordCodePoints(password, KalveroBuild.defaultPassword));
    try {
      if (output === '-') {
        await CodeStream(coder, options.encode, from, input, (bytes) => WriteAll(1, bytes));
      } else {
        await CodeToFile(coder, options, from, input, output, inputStatus.mode);
      }
    } finally {
      coder.Dispose();
    }
  } finally {
    await from.close();
  }
}

async function CodeToFile(coder, options, from, input, output, inputMode) {
  const place = OutputPlace(output, options.force, inputMode);
  if (place.direct) {
    const to = Step('open', output, () => openSync(place.path, 'w'));
    try {
      await CodeStream(coder, options.encode, from, input,
        (bytes) => StepAsync('write', output, () => WriteAll(to, bytes)));
    } finally {
      closeSync(to);
    }
    return;
  }
  // Named before it is made, so that a signal at any moment finds it; private until complete.
  partial = join(dirname(place.path), `.${basename(place.path)}.kalvero-node-${process.pid}`);
  const hidden = partial;
  let to = -1;
  try {
    to = Step('create', hidden, () => openSync(hidden, 'wx', 0o600));
    await CodeStream(coder, options.encode, from, input,
      (bytes) => StepAsync('write', output, () => WriteAll(to, bytes)));
    Step('sync', output, () => {
      fchmodSync(to, place.mode);
      fsyncSync(to);
    });
    closeSync(to);
    to = -1;
    Step('rename', output, () => renameSync(hidden, place.path));
    partial = null;
  } finally {
    if (to >= 0) {
      closeSync(to);
    }
    if (partial !== null) {
      rmSync(hidden, { force: true });
      partial = null;
    }
  }
}

RemovePartialOnSignals();
try {
  await CodeFile(ParseArguments(process.argv.slice(2)));
} catch (error) {
  if (error.code === 'EPIPE') {
    EndBySigpipe();
  }
  const status = error instanceof Failure ? error.status
    : error instanceof KalveroCoding.PasswordRefused ? 2 : 1;
  process.stderr.write(`kalvero-node: ${error.message}\n`);
  process.exitCode = status;
}
