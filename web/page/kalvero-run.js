// A run: one object that reads the input in batches of whole blocks, codes them on the workers
// and writes them in order to where the result goes. One AbortSignal ends every part of it, the
// reading, the workers, the writing and the close, until the result is put in place.
'use strict';

globalThis.KalveroRun = (() => {
  // A batch is whole blocks of at least this size, read in one slice and written in one piece:
  // each slice and each write crosses to the browser's own process, and few large ones pass
  // faster than many small ones; nor does the page copy batches together into pieces.
  const BatchSize = 8 * 1024 * 1024;
  // Batches read ahead of the writing at most (a few dozen megabytes), and writes under way.
  const BatchesAhead = 8;
  const WritesAhead = 2;

  // What a cancelled run ends with.
  class Cancelled extends KalveroCoding.KalveroError {
    constructor() {
      super('abgebrochen – es wurde nichts geschrieben.');
    }
  }

  // `promise`, or the signal's reason as soon as it is aborted.
  function Abortable(promise, signal) {
    signal.throwIfAborted();
    return new Promise((resolve, reject) => {
      const abort = () => reject(signal.reason);
      signal.addEventListener('abort', abort, { once: true });
      promise.then(resolve, reject).finally(() => signal.removeEventListener('abort', abort));
    });
  }

  // The File System Access API puts the chosen file in place only when it is closed: an
  // aborted stream leaves nothing there, an old file as it was.
  class PickedFile {
    constructor(handle, writable) {
      this.writable = writable;
      this.name = handle.name;
    }
    Write(bytes) {
      return this.writable.write(bytes);
    }
    async Close() {
      await this.writable.close();
      return `gespeichert als ${KalveroNames.IsolatedName(this.name)}`;
    }
    async Abort() {
      await this.writable.abort().catch(() => {});
    }
  }

  // Collected as a list of blobs, one per piece, and offered as one download at the end: each
  // piece's bytes are copied once, into the browser's blob store, and the page's copy is let go.
  class Download {
    constructor(name) {
      this.name = name;
      this.parts = [];
    }
    async Write(bytes) {
      this.parts.push(new Blob([bytes]));
    }
    async Close() {
      const url = URL.createObjectURL(new Blob(this.parts, { type: 'application/octet-stream' }));
      this.parts = [];
      const link = document.createElement('a');
      link.href = url;
      link.download = this.name;
      link.hidden = true;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      return `als Download ${KalveroNames.IsolatedName(this.name)} angeboten`;
    }
    async Abort() {
      this.parts = [];
    }
  }

  // Hands coded batches to the sink in order, with up to WritesAhead writes under way.
  class Writer {
    constructor(sink, signal) {
      this.sink = sink;
      this.signal = signal;
      this.writing = [];
      this.inFlight = 0;
    }
    // No write under way: the sink waits for the run.
    get idle() {
      return this.inFlight === 0;
    }
    async Write(bytes) {
      while (this.writing.length >= WritesAhead) {
        await Abortable(this.writing.shift(), this.signal);
      }
      ++this.inFlight;
      const write = this.sink.Write(bytes).finally(() => --this.inFlight);
      write.catch(() => {}); // awaited in turn
      this.writing.push(write);
    }
    // Every byte handed to the sink, not yet put in place.
    async Finish() {
      await Abortable(Promise.all(this.writing), this.signal);
      this.writing = [];
    }
  }

  class Run {
    // `kind` says the direction and the strips' colour; `show` paints a batch's strips and
    // percentage; `beforeCommit` resolves once the result may be put in place.
    constructor({ kind, file, sink, module, codePoints, blockSize, show, beforeCommit }) {
      Object.assign(this, { kind, file, sink, module, codePoints, blockSize, show, beforeCommit });
      this.controller = new AbortController();
      this.signal = this.controller.signal;
      this.committing = false;
      this.workersUsed = 0;
      this.blocksPerBatch = Math.ceil(BatchSize / blockSize);
    }

    get batchBytes() {
      return this.blocksPerBatch * this.blockSize;
    }

    // Cancels the run unless its result is being put in place already; true when it did.
    Cancel() {
      if (this.committing) {
        return false;
      }
      this.controller.abort(new Cancelled());
      return true;
    }

    // Codes the whole file; resolves to { saved, looksRandom } once the result is in place.
    async Execute() {
      const batchCount = Math.ceil(this.file.size / this.batchBytes);
      const pool = new KalveroWorkers.WorkerPool(this.module, this.codePoints, this.kind.encode,
        batchCount, this.signal);
      const writer = new Writer(this.sink, this.signal);
      try {
        const looksRandom = await this.CodeBatches(pool, writer, batchCount);
        this.workersUsed = pool.peak;
        pool.Stop();
        await writer.Finish();
        await Abortable(this.beforeCommit(), this.signal);
        this.signal.throwIfAborted();
        this.committing = true;
        return { saved: await this.sink.Close(), looksRandom };
      } catch (error) {
        pool.Stop();
        if (!this.committing) {
          await this.sink.Abort();
        }
        throw this.signal.aborted ? this.signal.reason : error;
      }
    }

    // One batch read and handed to the workers. Coding holds the run back when the writer waits
    // for a batch that was read before it began to wait, and the sink has nothing to do as the
    // batch comes back coded: then the pool may grow.
    Batch(pool, writer, index) {
      const { file, signal, batchBytes } = this;
      const start = index * batchBytes;
      const batch = { read: false, coded: false, writerWaits: false };
      batch.result = Abortable(file.slice(start, Math.min(file.size, start + batchBytes))
        .arrayBuffer(), signal)
        .then((buffer) => {
          batch.read = true;
          return Abortable(pool.Code(index, 1 + index * this.blocksPerBatch, buffer,
            index === 0 && !this.kind.encode), signal);
        })
        .then((result) => {
          batch.coded = true;
          if (batch.writerWaits && writer.idle) {
            pool.Behind(index);
          }
          return result;
        });
      batch.result.catch(() => {}); // awaited in order
      return batch;
    }

    // Reads batches ahead while earlier ones code, and writes them in order.
    async CodeBatches(pool, writer, batchCount) {
      const { file, batchBytes } = this;
      const batches = [];
      let read = 0;
      let looksRandom = false;
      for (let written = 0; written < batchCount; ++written) {
        while (read < batchCount && read - written < Math.min(2 * pool.size + 2, BatchesAhead)) {
          batches[read] = this.Batch(pool, writer, read);
          ++read;
        }
        batches[written].writerWaits = batches[written].read && !batches[written].coded;
        const result = await batches[written].result;
        batches[written] = undefined;
        looksRandom ||= result.looksRandom === true;
        const coded = new Uint8Array(result.buffer);
        const lastStart = Math.floor((coded.length - 1) / this.blockSize) * this.blockSize;
        const after = coded.slice(lastStart, lastStart + KalveroForm.CaptionLimit);
        this.show({
          plain: this.kind.encode ? result.before : after,
          coded: this.kind.encode ? after : result.before,
          colour: this.kind.lastColour,
          percent: Math.min(file.size, (written + 1) * batchBytes) * 100 / file.size,
        });
        await writer.Write(coded);
      }
      return looksRandom;
    }
  }

  return { Run, Cancelled, PickedFile, Download };
})();
