// The workers of a run: each codes batches on its own instance of the module. A run starts with
// few and adds one when the run finds coding behind its reading and writing, so that coding keeps
// up with the browser without a worker per core sitting idle.
'use strict';

globalThis.KalveroWorkers = (() => {
  // Two workers keep up with the browser's own reading and writing on the machines measured;
  // more start only when coding falls behind.
  const FirstWorkers = 2;

  let workerUrl = null;

  // The workers start from the text the build joined (the coder and the worker's part), as a
  // blob: a page opened from a folder may start no worker from a file.
  function WorkerUrl() {
    workerUrl ??= URL.createObjectURL(new Blob([globalThis.KalveroWorkerSource],
      { type: 'text/javascript' }));
    return workerUrl;
  }

  // At most one worker per core less one (the page's own thread reads and writes), no more than
  // the run reads batches ahead, and no more than there are batches.
  function WorkerLimit(batchCount) {
    const cores = navigator.hardwareConcurrency || 2;
    return Math.max(1, Math.min(cores - 1, 6, batchCount));
  }

  const WorkerFailed = 'Ein Codierer (Web Worker) konnte nicht gestartet werden oder ist ausgefallen.';

  class WorkerPool {
    constructor(module, codePoints, encode, batchCount, signal) {
      this.start = { kind: 'start', module, codePoints, encode };
      this.limit = WorkerLimit(batchCount);
      this.workers = [];
      this.signal = signal;
      this.stop = () => this.Stop();
      signal.addEventListener('abort', this.stop, { once: true });
      this.peak = 0;
      this.failure = null;
      // The batch written when the last worker was added: a new one gets a round of batches to
      // show its effect before the next.
      this.grownAt = 0;
      for (let i = 0; i < Math.min(FirstWorkers, this.limit); ++i) {
        this.Add();
      }
    }

    Add() {
      let worker;
      try {
        worker = new Worker(WorkerUrl());
      } catch {
        throw new KalveroCoding.KalveroError(WorkerFailed);
      }
      const entry = { worker, waiting: new Map() };
      worker.onmessage = (event) => this.Answer(entry, event.data);
      // A worker that fails ends the run: its batches, and any handed out later, fail with it.
      worker.onerror = (event) => {
        event.preventDefault();
        this.failure ??= new KalveroCoding.KalveroError(WorkerFailed);
        this.Fail(entry, WorkerFailed);
      };
      worker.postMessage(this.start);
      this.workers.push(entry);
      this.peak = Math.max(this.peak, this.workers.length);
      return entry;
    }

    Answer(entry, message) {
      if (message.kind === 'started') {
        return;
      }
      if (message.kind === 'failed' && message.index === undefined) {
        // No instance of the module in that worker: the run ends as for a worker that died.
        this.failure ??= new KalveroCoding.KalveroError(WorkerFailed);
        this.Fail(entry, WorkerFailed);
        return;
      }
      const waiting = entry.waiting.get(message.index);
      if (!waiting) {
        return;
      }
      entry.waiting.delete(message.index);
      if (message.kind === 'coded') {
        waiting.resolve(message);
      } else {
        waiting.reject(new KalveroCoding.KalveroError(message.message ?? WorkerFailed));
      }
    }

    Fail(entry, text) {
      for (const waiting of entry.waiting.values()) {
        waiting.reject(new KalveroCoding.KalveroError(text));
      }
      entry.waiting.clear();
    }

    // Codes one batch on the worker with the fewest batches in hand, or on a new one when all
    // are behind. `judge` asks for the random-bytes hint on the batch's start.
    Code(index, firstNumber, buffer, judge = false) {
      this.signal.throwIfAborted();
      if (this.failure) {
        return Promise.reject(this.failure);
      }
      const entry = this.workers.reduce((a, b) => (b.waiting.size < a.waiting.size ? b : a));
      return new Promise((resolve, reject) => {
        entry.waiting.set(index, { resolve, reject });
        entry.worker.postMessage({ kind: 'code', index, firstNumber, buffer, judge }, [buffer]);
      });
    }

    // The run waits for coding with batch `written` next: one more worker, at most one per
    // round of batches.
    Behind(written) {
      if (this.workers.length < this.limit && written >= this.grownAt + this.workers.length) {
        this.Add();
        this.grownAt = written;
      }
    }

    get size() {
      return this.workers.length;
    }

    Stop() {
      this.signal.removeEventListener('abort', this.stop);
      for (const entry of this.workers) {
        entry.worker.terminate();
        this.Fail(entry, 'abgebrochen');
      }
      this.workers = [];
    }
  }

  return { WorkerPool };
})();
