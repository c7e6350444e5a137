// A worker's side of a run: one coder for the password, batches coded in place and sent back.
// The build joins this file to kalvero-coder.js as the text a worker starts from.
'use strict';

(function KalveroWorker(scope) {
  'use strict';
  // The first bytes of a block that a strip can show.
  const CaptionLimit = 256;
  let coder = null;
  let encode = true;
  scope.onmessage = (event) => {
    const message = event.data;
    try {
      if (message.kind === 'start') {
        coder = new scope.KalveroCoding.BlockCoder(message.module, message.codePoints);
        encode = message.encode;
        scope.postMessage({ kind: 'started' });
        return;
      }
      const bytes = new Uint8Array(message.buffer);
      const lastStart = Math.floor((bytes.length - 1) / coder.blockSize) * coder.blockSize;
      const before = bytes.slice(lastStart, lastStart + CaptionLimit);
      coder.Code(encode, message.firstNumber, bytes);
      // The file's decoded start, judged here by the module's own rule.
      const looksRandom = message.judge ? coder.LooksLikeRandomBytes(bytes) : null;
      scope.postMessage({ kind: 'coded', index: message.index, buffer: message.buffer, before, looksRandom },
        [message.buffer]);
    } catch (error) {
      // Only the coder's own messages are German; the engine's (an instance it cannot make, a
      // trap) are not for the user. A failed start names no batch.
      const text = error instanceof scope.KalveroCoding.KalveroError ? error.message : null;
      scope.postMessage({ kind: 'failed', index: message.index, message: text });
    }
  };
})(globalThis);
