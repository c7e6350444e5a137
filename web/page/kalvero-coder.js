// The cipher engine's WebAssembly module behind a small interface: the password's rule and a
// coder that codes runs of whole blocks in place, and the window's random-bytes hint. The page,
// its workers and the Node wrapper run this same file; the build joins it to the worker's.
'use strict';

function KalveroCoderScope(scope) {
  'use strict';

  // An error whose message is for the user, in German.
  class KalveroError extends Error {}
  // A password that the coded format cannot take.
  class PasswordRefused extends KalveroError {}

  function HexCodePoint(codePoint) {
    return 'U+' + codePoint.toString(16).toUpperCase().padStart(4, '0');
  }

  // The password's characters as code points, the build's default password in place of an
  // empty one.
  function PasswordCodePoints(password, defaultPassword) {
    const text = password === '' ? defaultPassword : password;
    return Uint32Array.from(Array.from(text, (character) => character.codePointAt(0)));
  }

  // A password file's first line, as the command line takes it: up to the first line feed,
  // one carriage return before it dropped, strict UTF-8.
  function PasswordFromFileBytes(bytes) {
    let end = bytes.indexOf(0x0a);
    if (end < 0) {
      end = bytes.length;
    }
    if (end > 0 && bytes[end - 1] === 0x0d) {
      end -= 1;
    }
    try {
      return new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes.subarray(0, end));
    } catch {
      throw new PasswordRefused('Das Passwort ist kein gültiger UTF-8-Text.');
    }
  }

  function Base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  // The module of the build, compiled; cheap to hand to a worker.
  function CompileModule(build) {
    return new WebAssembly.Module(Base64Bytes(build.module));
  }

  // One instance of the module with one password; not shared between threads.
  class BlockCoder {
    constructor(module, codePoints) {
      const instance = new WebAssembly.Instance(module, {
        env: { emscripten_notify_memory_growth: () => {} },
        wasi_snapshot_preview1: {
          proc_exit: (status) => {
            throw new KalveroError('Der Codierer hat abgebrochen (' + status + ').');
          },
        },
      });
      this.exports = instance.exports;
      this.exports._initialize();
      this.blockSize = this.exports.kalvero_block_size();
      const count = codePoints.length;
      const points = this.Allocate(4 * count + 4);
      new Uint32Array(this.exports.memory.buffer, points, count).set(codePoints);
      const refused = points + 4 * count;
      this.coder = this.exports.kalvero_coder_new(points, count, refused);
      const refusedIndex = new Uint32Array(this.exports.memory.buffer, refused, 1)[0];
      this.exports.kalvero_free(points);
      if (this.coder === 0) {
        // Named by its code point only: the message must not echo any part of the password.
        throw new PasswordRefused(
          'Das Passwort enthält ein Zeichen, das nicht in Windows-1252 darstellbar ist: ' +
            HexCodePoint(codePoints[refusedIndex]) + '.');
      }
      this.buffer = 0;
      this.capacity = 0;
    }

    Allocate(size) {
      const memory = this.exports.kalvero_alloc(size);
      if (memory === 0) {
        throw new KalveroError('Der Speicher reicht für den Codierer nicht.');
      }
      return memory;
    }

    // Codes `bytes` in place as the blocks firstNumber, firstNumber + 1, ...: whole blocks,
    // the last one perhaps shorter.
    Code(encode, firstNumber, bytes) {
      if (bytes.length === 0) {
        return;
      }
      if (bytes.length > this.capacity) {
        if (this.buffer !== 0) {
          this.exports.kalvero_free(this.buffer);
          this.buffer = 0;
        }
        this.buffer = this.Allocate(bytes.length);
        this.capacity = bytes.length;
      }
      // The memory may grow during a call: its views are taken afresh each time.
      new Uint8Array(this.exports.memory.buffer, this.buffer, bytes.length).set(bytes);
      const coded = this.exports.kalvero_code_blocks(this.coder, encode ? 1 : 0,
        BigInt(firstNumber), this.buffer, bytes.length);
      if (coded !== 1) {
        throw new KalveroError('Der Codierer nahm die Blöcke nicht an.');
      }
      bytes.set(new Uint8Array(this.exports.memory.buffer, this.buffer, bytes.length));
    }

    // Whether a file's decoded start looks like random bytes, by the window's own rule; the
    // module's rule judges at most the first block of `start`.
    LooksLikeRandomBytes(start) {
      const bytes = start.subarray(0, this.blockSize);
      const memory = this.Allocate(Math.max(1, bytes.length));
      try {
        new Uint8Array(this.exports.memory.buffer, memory, bytes.length).set(bytes);
        return this.exports.kalvero_looks_like_random_bytes(memory, bytes.length) === 1;
      } finally {
        new Uint8Array(this.exports.memory.buffer, memory, bytes.length).fill(0);
        this.exports.kalvero_free(memory);
      }
    }

    // The code point Windows-1252 gives `byte`, null for a byte it leaves unused.
    Windows1252Character(byte) {
      const character = this.exports.kalvero_windows1252_character(byte);
      return character < 0 ? null : character;
    }

    Dispose() {
      if (this.buffer !== 0) {
        this.exports.kalvero_free(this.buffer);
      }
      this.exports.kalvero_coder_free(this.coder);
      this.buffer = 0;
      this.coder = 0;
    }
  }

  scope.KalveroCoding = {
    KalveroError,
    PasswordRefused,
    PasswordCodePoints,
    PasswordFromFileBytes,
    CompileModule,
    BlockCoder,
  };
}

KalveroCoderScope(globalThis);
