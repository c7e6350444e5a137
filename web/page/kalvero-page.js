// The page's form: the window's controls and runs, with the file handling of a browser. A run
// reads the input in batches of whole blocks, codes them on workers (one module instance each)
// and writes them in order, so a file of any size passes with a bounded amount of memory.
'use strict';

// A worker's side of a run: one coder for the password, batches coded in place and sent back.
// It reaches the worker as source text, after KalveroCoderScope.
function KalveroWorker(scope) {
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
        return;
      }
      const bytes = new Uint8Array(message.buffer);
      const lastStart = Math.floor((bytes.length - 1) / coder.blockSize) * coder.blockSize;
      const before = bytes.slice(lastStart, lastStart + CaptionLimit);
      coder.Code(encode, message.firstNumber, bytes);
      scope.postMessage({ kind: 'coded', index: message.index, buffer: message.buffer, before },
        [message.buffer]);
    } catch (error) {
      scope.postMessage({ kind: 'failed', index: message.index, message: error.message });
    }
  };
}

(() => {
  const build = globalThis.KalveroBuild;
  const coding = globalThis.KalveroCoding;
  const $ = (id) => document.getElementById(id);

  const ApplicationTitle = 'Kalvero 2000';
  const FormCaption = 'kalvero 2000          V ' + build.version;
  // Blocks per batch: big enough that a worker's call outweighs the messages and the reads, small
  // enough that the batches in flight stay a few dozen megabytes.
  const BlocksPerBatch = 128;
  // Coded batches go to the file in pieces of about this size: each write crosses to the
  // browser's own process, and few large ones pass faster than many small ones.
  const WritePiece = 8 * 1024 * 1024;
  const WritesAhead = 2;
  // Without the File System Access API the result is collected and offered as a download,
  // which holds it in memory whole.
  const DownloadLimit = 1024 * 1024 * 1024;
  const DownloadLimitText = '1 GiB';
  const CaptionLimit = 256;

  const EncodeRun = {
    encode: true,
    saveTitle: 'verschlüsselte datei speichern in..',
    endMessage: 'verschlüsselung beendet!',
    busyCursor: true,
    // Black while the text is swirled, then the keystream's phases: silver once it is folded.
    lastColour: '#c0c0c0',
  };
  const DecodeRun = {
    encode: false,
    saveTitle: 'decodierte Datei speichern in..',
    endMessage: 'entschlüsselung beendet',
    busyCursor: false,
    lastColour: '#000000',
  };

  class Cancelled extends Error {}

  // ---- message boxes ------------------------------------------------------------------------

  // One modal box at a time: a text, perhaps details and a password field, and one or two
  // buttons. Resolves to { yes, value }; Escape and the second button answer no.
  function Ask({ text, details = '', field = null, yes = 'OK', no = null, onYes = null }) {
    const dialog = $('Prompt');
    $('PromptTitle').textContent = ApplicationTitle;
    $('PromptText').textContent = text;
    $('PromptDetails').textContent = details;
    const input = $('PromptField');
    $('PromptFieldLabel').hidden = input.hidden = field === null;
    $('PromptFieldLabel').textContent = field ?? '';
    input.value = '';
    $('PromptYes').textContent = yes;
    $('PromptNo').hidden = no === null;
    $('PromptNo').textContent = no ?? '';
    return new Promise((resolve) => {
      const finish = (yesChosen) => {
        // onYes runs inside the click, where the browser still grants a file picker.
        const value = input.value;
        input.value = '';
        const extra = yesChosen && onYes ? onYes(value) : undefined;
        dialog.close();
        $('PromptYes').onclick = $('PromptNo').onclick = dialog.oncancel = input.onkeydown = null;
        resolve({ yes: yesChosen, value, extra });
      };
      $('PromptYes').onclick = () => finish(true);
      $('PromptNo').onclick = () => finish(false);
      dialog.oncancel = (event) => {
        event.preventDefault();
        finish(false);
      };
      input.onkeydown = (event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(true);
        }
      };
      dialog.showModal();
      (field !== null ? input : $('PromptYes')).focus();
    });
  }

  function ShowMessage(text, details = '') {
    return Ask({ text, details });
  }

  // ---- the form's parts ---------------------------------------------------------------------

  // Windows-1252 0x80..0x9F; 0 marks the bytes it leaves unused.
  const HighCharacters = [
    0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017d, 0,
    0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0, 0x017e, 0x0178,
  ];
  const Placeholder = '\u25a1';

  // A block's start as a strip shows it: Windows-1252 text up to the first zero byte or line
  // break, a placeholder for each byte without a printable character.
  function BlockCaption(bytes) {
    let caption = '';
    for (const byte of bytes.subarray(0, CaptionLimit)) {
      if (byte === 0 || byte === 0x0a || byte === 0x0d) {
        break;
      }
      if (byte < 0x20 || byte === 0x7f || byte === 0xad) {
        caption += Placeholder;
      } else if (byte >= 0x80 && byte <= 0x9f) {
        const mapped = HighCharacters[byte - 0x80];
        caption += mapped !== 0 ? String.fromCharCode(mapped) : Placeholder;
      } else {
        caption += String.fromCharCode(byte);
      }
    }
    return caption;
  }

  // A strip's one line, centred where it fits, else from its left edge.
  function SetCaption(panel, caption) {
    const span = panel.firstElementChild;
    span.textContent = caption;
    panel.classList.toggle('overlong', span.scrollWidth > panel.clientWidth - 4);
  }

  // Black on a light ground, white on a dark one, so the percentage reads on either part.
  function TextOn(colour) {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
    return (Math.max(r, g, b) + Math.min(r, g, b)) / 2 >= 128 ? '#000000' : '#ffffff';
  }

  const gauge = {
    element: $('Fortschritt'),
    progress: -1,
    colour: '#ff0000',
    Show(shown) {
      this.element.hidden = !shown;
    },
    SetProgress(percent) {
      const kept = Math.max(0, Math.min(100, Math.floor(percent)));
      if (kept === this.progress) {
        return;
      }
      this.progress = kept;
      const filled = this.element.querySelector('.filled');
      filled.style.width = Math.floor(561 * kept / 100) + 'px';
      for (const span of this.element.querySelectorAll('span')) {
        span.textContent = kept + '%';
      }
      this.element.setAttribute('aria-valuenow', String(kept));
    },
    SetForeColor(colour) {
      this.colour = colour;
      const filled = this.element.querySelector('.filled');
      filled.style.background = colour;
      filled.style.color = TextOn(colour);
      this.element.querySelector('.ground').style.color = TextOn('#ffffff');
    },
  };

  // The strips and the gauge after a batch, painted at most once a frame: a run's own thread
  // has the reading and writing to do.
  const display = {
    held: null,
    frame: 0,
    Show(state) {
      this.held = state;
      if (this.frame === 0) {
        this.frame = requestAnimationFrame(() => this.Flush());
      }
    },
    Flush() {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
      if (this.held !== null) {
        const { plain, coded, colour, percent } = this.held;
        this.held = null;
        SetCaption($('Panel2'), BlockCaption(plain));
        SetCaption($('Panel3'), BlockCaption(coded));
        gauge.SetForeColor(colour);
        gauge.SetProgress(percent);
      }
    },
  };

  // ---- the emblem ---------------------------------------------------------------------------

  const Glyphs = {
    A: ['.#.', '#.#', '###', '#.#', '#.#'],
    E: ['###', '#..', '##.', '#..', '###'],
    K: ['#.#', '#.#', '##.', '#.#', '#.#'],
    L: ['#..', '#..', '#..', '#..', '###'],
    O: ['.#.', '#.#', '#.#', '#.#', '.#.'],
    R: ['##.', '#.#', '##.', '#.#', '#.#'],
    V: ['#.#', '#.#', '#.#', '#.#', '.#.'],
  };

  function PixelTextWidth(text, scale) {
    return text.length === 0 ? 0 : text.length * 4 * scale - scale;
  }

  function DrawPixelText(context, x, y, text, scale, colour) {
    context.fillStyle = colour;
    for (const character of text) {
      (Glyphs[character] ?? []).forEach((row, r) => {
        [...row].forEach((ink, c) => {
          if (ink === '#') {
            context.fillRect(x + c * scale, y + r * scale, scale, scale);
          }
        });
      });
      x += 4 * scale;
    }
  }

  // A colour along the phases red, maroon, black, grey, silver; position runs from 0 to 1.
  function PhaseColour(position) {
    const stops = [[255, 0, 0], [128, 0, 0], [0, 0, 0], [128, 128, 128], [192, 192, 192]];
    const scaled = Math.max(0, Math.min(1, position)) * (stops.length - 1);
    const index = Math.min(Math.floor(scaled), stops.length - 2);
    const share = scaled - index;
    const mix = stops[index].map((from, i) => Math.floor(from + (stops[index + 1][i] - from) * share + 0.5));
    return `rgb(${mix.join(',')})`;
  }

  // The makers' emblem: a matrix of cells in the phase colours, its columns turned in
  // alternating directions, each a step further, over the name.
  function DrawEmblem(canvas) {
    const context = canvas.getContext('2d');
    const [width, cells, cell, pitch, top] = [124, 7, 12, 14, 6];
    const left = Math.floor((width - (cells * pitch - 2)) / 2);
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    for (let column = 0; column < cells; ++column) {
      const turn = (column % 2 === 0 ? 1 : -1) * (column + 1);
      for (let row = 0; row < cells; ++row) {
        const from = (((row - turn) % cells) + cells) % cells;
        context.fillStyle = PhaseColour((from + column) / (2 * (cells - 1)));
        context.fillRect(left + column * pitch, top + row * pitch, cell, cell);
      }
    }
    const name = 'KALVERO';
    DrawPixelText(context, Math.floor((width - PixelTextWidth(name, 2)) / 2),
      top + cells * pitch + 4, name, 2, '#ff0000');
  }

  // ---- where the result goes ----------------------------------------------------------------

  // The File System Access API writes into the chosen file only when it is closed: a cancelled
  // or failed run leaves nothing there.
  class PickedFile {
    constructor(handle, writable) {
      this.handle = handle;
      this.writable = writable;
      this.name = handle.name;
    }
    async Write(bytes) {
      await this.writable.write(bytes);
    }
    async Close() {
      await this.writable.close();
      return `gespeichert als „${this.name}“`;
    }
    async Abort() {
      await this.writable.abort().catch(() => {});
    }
  }

  // Collected in memory and offered as a download at the end.
  class Download {
    constructor(name) {
      this.name = name;
      this.parts = [];
    }
    async Write(bytes) {
      this.parts.push(bytes);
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
      return `als Download „${this.name}“ angeboten`;
    }
    async Abort() {
      this.parts = [];
    }
  }

  // Gathers coded batches into pieces for the sink and keeps up to WritesAhead writes going
  // while the next piece fills.
  class PieceWriter {
    constructor(sink) {
      this.sink = sink;
      this.piece = new Uint8Array(WritePiece);
      this.filled = 0;
      this.writing = [];
    }
    async Write(bytes) {
      for (let at = 0; at < bytes.length;) {
        const taken = Math.min(bytes.length - at, this.piece.length - this.filled);
        this.piece.set(bytes.subarray(at, at + taken), this.filled);
        this.filled += taken;
        at += taken;
        if (this.filled === this.piece.length) {
          await this.Flush();
        }
      }
    }
    async Flush() {
      const full = this.piece.subarray(0, this.filled);
      while (this.writing.length >= WritesAhead) {
        await this.writing.shift();
      }
      const write = this.sink.Write(full);
      write.catch(() => {}); // awaited in turn
      this.writing.push(write);
      this.piece = new Uint8Array(WritePiece);
      this.filled = 0;
    }
    async Close() {
      if (this.filled > 0) {
        await this.Flush();
      }
      await Promise.all(this.writing);
      return this.sink.Close();
    }
  }

  function SuggestedName(inputName, encode) {
    if (encode) {
      return inputName + '.kal';
    }
    return inputName.toLowerCase().endsWith('.kal') && inputName.length > 4
      ? inputName.slice(0, -4) : 'decodiert-' + inputName;
  }

  // ---- the workers --------------------------------------------------------------------------

  let workerSource = null;

  function WorkerSource() {
    if (workerSource === null) {
      const text = `${KalveroCoderScope.toString()}\nKalveroCoderScope(self);\n` +
        `(${KalveroWorker.toString()})(self);\n`;
      workerSource = URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
    }
    return workerSource;
  }

  // About one worker per core less one (the page's own thread reads and writes), and no more
  // than there are batches.
  function WorkerCount(batchCount) {
    const cores = navigator.hardwareConcurrency || 2;
    return Math.max(1, Math.min(cores - 1, 16, batchCount));
  }

  class WorkerPool {
    constructor(module, codePoints, encode, batchCount) {
      this.workers = [];
      for (let i = 0; i < WorkerCount(batchCount); ++i) {
        const worker = new Worker(WorkerSource());
        const entry = { worker, waiting: new Map() };
        worker.onmessage = (event) => this.Answer(entry, event.data);
        worker.onerror = (event) => {
          event.preventDefault();
          this.Fail(entry, event.message || 'Ein Codierer ist ausgefallen.');
        };
        worker.postMessage({ kind: 'start', module, codePoints, encode });
        this.workers.push(entry);
      }
    }

    Answer(entry, message) {
      const waiting = entry.waiting.get(message.index);
      if (!waiting) {
        return;
      }
      entry.waiting.delete(message.index);
      if (message.kind === 'coded') {
        waiting.resolve(message);
      } else {
        waiting.reject(new Error(message.message));
      }
    }

    Fail(entry, text) {
      for (const waiting of entry.waiting.values()) {
        waiting.reject(new Error(text));
      }
      entry.waiting.clear();
    }

    // Codes one batch on the worker with the fewest batches in hand.
    Code(index, firstNumber, buffer) {
      const entry = this.workers.reduce((a, b) => (b.waiting.size < a.waiting.size ? b : a));
      return new Promise((resolve, reject) => {
        entry.waiting.set(index, { resolve, reject });
        entry.worker.postMessage({ kind: 'code', index, firstNumber, buffer }, [buffer]);
      });
    }

    Stop() {
      for (const entry of this.workers) {
        entry.worker.terminate();
        this.Fail(entry, 'abgebrochen');
      }
      this.workers = [];
    }
  }

  // ---- the wrong-password hint --------------------------------------------------------------

  function ByteEntropy(bytes) {
    const counts = new Array(256).fill(0);
    for (const byte of bytes) {
      ++counts[byte];
    }
    let entropy = 0;
    for (const count of counts) {
      if (count !== 0) {
        const share = count / bytes.length;
        entropy -= share * Math.log2(share);
      }
    }
    return entropy;
  }

  function LogFactorial(n) {
    let sum = 0;
    for (let k = 2; k <= n; ++k) {
      sum += Math.log(k);
    }
    return sum;
  }

  // The entropy `length` uniformly random bytes have on average: each byte value occurs k
  // times with binomial probability.
  function RandomByteEntropy(length) {
    const p = 1 / 256;
    const logN = LogFactorial(length);
    let logK = 0;
    let entropy = 0;
    for (let k = 1; k <= length; ++k) {
      logK += Math.log(k);
      const logChance = logN - logK - LogFactorial(length - k) + k * Math.log(p) +
        (length - k) * Math.log1p(-p);
      if (logChance < -60) {
        if (k > length * p) {
          break;
        }
        continue;
      }
      entropy -= 256 * Math.exp(logChance) * (k / length) * Math.log2(k / length);
    }
    return entropy;
  }

  // A decoded start as dense as random bytes, as a decode under a wrong password gives; the
  // format cannot tell, so this is only a hint.
  function LooksLikeRandomBytes(start) {
    return start.length >= 32 && ByteEntropy(start) >= RandomByteEntropy(start.length) - 0.5;
  }
  const RandomBytesQuestion = 'Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?';

  // ---- a run --------------------------------------------------------------------------------

  let running = false;
  let cancelRequested = false;
  let askingToStop = false;
  let module = null;

  function SetCommandsEnabled(enabled) {
    $('SpeedButton1').disabled = !enabled;
    $('SpeedButton2').disabled = !enabled;
  }

  function ChooseInput() {
    return new Promise((resolve) => {
      const input = $('OpenDialog1');
      input.value = '';
      input.onchange = () => resolve(input.files[0] ?? null);
      input.oncancel = () => resolve(null);
      input.click();
    });
  }

  function Bytes(count) {
    return count.toLocaleString('de-DE') + (count === 1 ? ' Byte' : ' Bytes');
  }

  // The save step: a box that names the input (and, when encoding, asks for the password once
  // more); its button opens the browser's save picker, which needs the click.
  async function ChooseOutput(kind, file, password) {
    const name = SuggestedName(file.name, kind.encode);
    const picker = typeof window.showSaveFilePicker === 'function';
    if (!picker && file.size > DownloadLimit) {
      await ShowMessage(`Dieser Browser kann eine Datei nur als Download speichern, und das bis ` +
        `${DownloadLimitText}; „${file.name}“ hat ${Bytes(file.size)}. Es wurde nichts codiert.`,
      'Ein Browser, der Dateien direkt speichern kann, codiert auch größere Dateien.');
      return null;
    }
    const repeat = kind.encode && password !== '';
    const notes = [`„${file.name}“, ${Bytes(file.size)}`];
    if (kind.encode && password === '') {
      notes.push('Es ist kein Passwort eingegeben: die Datei wird mit dem eingebauten ' +
        'Standardpasswort codiert, das jeder kennen kann.');
    }
    if (!picker) {
      notes.push(`Das Ergebnis wird als Download „${name}“ angeboten.`);
    }
    const answer = await Ask({
      text: kind.saveTitle,
      details: notes.join('\n\n'),
      field: repeat ? 'Passwort noch einmal eingeben:' : null,
      yes: picker ? 'speichern unter…' : 'codieren',
      no: 'Abbrechen',
      onYes: (repeated) => {
        if (repeat && repeated !== password) {
          return { mismatch: true };
        }
        return picker
          ? { handle: window.showSaveFilePicker({ suggestedName: name }) } : { download: true };
      },
    });
    if (!answer.yes) {
      return null;
    }
    if (answer.extra.mismatch) {
      await ShowMessage('Die Passwörter stimmen nicht überein. Es wurde nichts geschrieben.');
      return null;
    }
    if (answer.extra.download) {
      return new Download(name);
    }
    let handle;
    try {
      handle = await answer.extra.handle;
    } catch (error) {
      if (error.name === 'AbortError') {
        return null; // the picker was cancelled
      }
      throw error;
    }
    return new PickedFile(handle, await handle.createWritable({ keepExistingData: false }));
  }

  // Takes away a stop question that a run's end has made moot.
  function DismissStopQuestion() {
    if (askingToStop && $('Prompt').open) {
      $('PromptNo').click();
    }
  }

  async function AskToStop() {
    if (askingToStop) {
      return;
    }
    askingToStop = true;
    const answer = await Ask({ text: 'Lauf abbrechen?', yes: 'Ja', no: 'Nein' });
    askingToStop = false;
    if (answer.yes) {
      cancelRequested = true;
    }
  }

  // Reads, codes and writes the whole file; batches are read ahead while earlier ones code.
  async function CodeFile(kind, file, pool, writer) {
    const blockSize = pool.blockSize;
    const batchBytes = BlocksPerBatch * blockSize;
    const batchCount = Math.ceil(file.size / batchBytes);
    const ahead = 2 * pool.workers.length;
    const results = [];
    let read = 0;
    let hinted = null;
    for (let written = 0; written < batchCount; ++written) {
      while (read < batchCount && read - written < ahead) {
        const index = read++;
        const start = index * batchBytes;
        results[index] = file.slice(start, Math.min(file.size, start + batchBytes)).arrayBuffer()
          .then((buffer) => pool.Code(index, 1 + index * BlocksPerBatch, buffer));
        results[index].catch(() => {}); // awaited in order below
      }
      const result = await results[written];
      results[written] = undefined;
      if (cancelRequested) {
        throw new Cancelled();
      }
      const coded = new Uint8Array(result.buffer);
      if (hinted === null && !kind.encode) {
        hinted = LooksLikeRandomBytes(coded.subarray(0, blockSize));
      }
      const lastStart = Math.floor((coded.length - 1) / blockSize) * blockSize;
      const after = coded.slice(lastStart, lastStart + CaptionLimit);
      display.Show({
        plain: kind.encode ? result.before : after,
        coded: kind.encode ? after : result.before,
        colour: kind.lastColour,
        percent: Math.min(file.size, (written + 1) * batchBytes) * 100 / file.size,
      });
      await writer.Write(coded);
    }
    display.Flush();
    if (cancelRequested) {
      throw new Cancelled();
    }
    return hinted === true;
  }

  async function RunCommand(kind, dropped = null) {
    if (running) {
      return;
    }
    running = true;
    cancelRequested = false;
    let pool = null;
    let sink = null;
    try {
      const file = dropped ?? await ChooseInput();
      if (file === null) {
        return;
      }
      const password = $('Edit1').value;
      module ??= coding.CompileModule(build);
      const codePoints = coding.PasswordCodePoints(password, build.defaultPassword);
      // Refused here, before any picker: the same rule the workers apply.
      const check = new coding.BlockCoder(module, codePoints);
      const blockSize = check.blockSize;
      check.Dispose();
      sink = await ChooseOutput(kind, file, password);
      if (sink === null) {
        return;
      }
      gauge.SetProgress(0);
      gauge.Show(true);
      // The commands go disabled; the keyboard's focus (and Escape) stays with the run.
      $('Fortschritt').focus();
      SetCommandsEnabled(false);
      document.body.style.cursor = kind.busyCursor ? 'progress' : '';
      const batchCount = Math.ceil(file.size / (BlocksPerBatch * blockSize));
      pool = new WorkerPool(module, codePoints, kind.encode, batchCount);
      pool.blockSize = blockSize;
      const writer = new PieceWriter(sink);
      const looksRandom = await CodeFile(kind, file, pool, writer);
      pool.Stop();
      pool = null;
      const saved = await writer.Close();
      sink = null;
      document.body.style.cursor = '';
      DismissStopQuestion();
      await ShowMessage(kind.endMessage, looksRandom ? `${saved}\n\n${RandomBytesQuestion}` : saved);
      gauge.Show(false);
    } catch (error) {
      pool?.Stop();
      await sink?.Abort();
      document.body.style.cursor = '';
      gauge.Show(false);
      DismissStopQuestion();
      if (error instanceof Cancelled) {
        await ShowMessage('abgebrochen – es wurde nichts geschrieben.');
      } else {
        await ShowMessage(error.message || String(error),
          error instanceof coding.PasswordRefused ? '' : 'Es wurde nichts geschrieben.');
      }
    } finally {
      SetCommandsEnabled(true);
      running = false;
      if (document.activeElement === document.body || document.activeElement === $('Fortschritt')) {
        $(kind.encode ? 'SpeedButton1' : 'SpeedButton2').focus();
      }
    }
  }

  // ---- wiring -------------------------------------------------------------------------------

  function TakeDrops(button, kind) {
    button.addEventListener('dragover', (event) => {
      event.preventDefault();
      button.classList.add('dropping');
    });
    button.addEventListener('dragleave', () => button.classList.remove('dropping'));
    button.addEventListener('drop', (event) => {
      event.preventDefault();
      event.stopPropagation();
      button.classList.remove('dropping');
      const file = event.dataTransfer.files[0];
      if (file && !button.disabled) {
        RunCommand(kind, file);
      }
    });
  }

  // The panel covers the password field, both commands and both strips.
  function ShowInformation(shown) {
    $('Panel4').hidden = !shown;
    for (const covered of ['Edit1', 'SpeedButton1', 'SpeedButton2', 'Panel2', 'Panel3']) {
      $(covered).inert = shown;
    }
    $('Image1').setAttribute('aria-expanded', String(shown));
    (shown ? $('Button1') : $('Image1')).focus();
  }

  document.title = FormCaption;
  $('FormCaption').textContent = FormCaption;
  DrawEmblem($('Emblem'));
  gauge.SetForeColor('#ff0000');
  gauge.SetProgress(0);
  $('SpeedButton1').addEventListener('click', () => RunCommand(EncodeRun));
  $('SpeedButton2').addEventListener('click', () => RunCommand(DecodeRun));
  TakeDrops($('SpeedButton1'), EncodeRun);
  TakeDrops($('SpeedButton2'), DecodeRun);
  $('Image1').addEventListener('click', () => ShowInformation(true));
  $('Button1').addEventListener('click', () => ShowInformation(false));
  // A file dropped anywhere else is not opened by the browser in place of the page.
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => event.preventDefault());
  // On the key's release: a box opened at its press would take the same press as its own
  // Escape and close again.
  document.addEventListener('keyup', (event) => {
    if (event.key !== 'Escape' || $('Prompt').open) {
      return;
    }
    if (running && !$('Fortschritt').hidden) {
      AskToStop();
    } else if (!$('Panel4').hidden) {
      ShowInformation(false);
    }
  });
  window.addEventListener('beforeunload', (event) => {
    if (running) {
      event.preventDefault();
    }
  });
  $('Edit1').focus();
})();
