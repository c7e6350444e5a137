// The page's form: the window's controls and commands, with the file handling of a browser.
// The boxes, the form's parts, the workers and a run each live in a file of their own.
'use strict';

(() => {
  const build = globalThis.KalveroBuild;
  const coding = globalThis.KalveroCoding;
  const { Ask, ShowMessage, Dismiss, IsOpen, ErrorText } = globalThis.KalveroBoxes;
  const { gauge, display } = globalThis.KalveroForm;
  const { Run, Cancelled, PickedFile, Download } = globalThis.KalveroRun;
  const Name = globalThis.KalveroNames.IsolatedName;
  const $ = (id) => document.getElementById(id);

  const FormCaption = 'kalvero 2000          V ' + build.version;
  // Without the File System Access API the result is collected and offered as a download,
  // which holds it in memory whole.
  const DownloadLimit = 1024 * 1024 * 1024;
  const DownloadLimitText = '1 GiB';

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
  const RandomBytesQuestion = 'Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?';

  // The run in hand, or null; the stop question while it is open.
  let run = null;
  let starting = false;
  let stopQuestion = null;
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

  function SuggestedName(inputName, encode) {
    if (encode) {
      return inputName + '.kal';
    }
    return inputName.toLowerCase().endsWith('.kal') && inputName.length > 4
      ? inputName.slice(0, -4) : 'decodiert-' + inputName;
  }

  // The save step: a box that names the input (and, when encoding, asks for the password once
  // more); its button opens the browser's save picker, which needs the press.
  async function ChooseOutput(kind, file, password) {
    const name = SuggestedName(file.name, kind.encode);
    const picker = typeof window.showSaveFilePicker === 'function';
    if (!picker && file.size > DownloadLimit) {
      await ShowMessage(`Dieser Browser kann eine Datei nur als Download speichern, und das bis ` +
        `${DownloadLimitText}; ${Name(file.name)} hat ${Bytes(file.size)}. Es wurde nichts codiert.`,
      'Ein Browser, der Dateien direkt speichern kann, codiert auch größere Dateien.');
      return null;
    }
    const repeat = kind.encode && password !== '';
    const notes = [`${Name(file.name)}, ${Bytes(file.size)}`];
    if (kind.encode && password === '') {
      notes.push('Es ist kein Passwort eingegeben: die Datei wird mit dem eingebauten ' +
        'Standardpasswort codiert, das jeder kennen kann.');
    }
    if (!picker) {
      notes.push(`Das Ergebnis wird als Download ${Name(name)} angeboten.`);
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
        if (!picker) {
          return { download: true };
        }
        const handle = window.showSaveFilePicker({ suggestedName: name });
        handle.catch(() => {}); // awaited below
        return { handle };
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

  // Asks whether to stop the run; Escape or "Nein" withdraw the question and the run goes on.
  async function AskToStop() {
    if (stopQuestion !== null || run === null || run.committing) {
      return;
    }
    const asked = run;
    stopQuestion = Ask({ text: 'Lauf abbrechen?', yes: 'Ja', no: 'Nein' });
    const answer = await stopQuestion;
    stopQuestion = null;
    if (answer.yes) {
      asked.Cancel();
    }
  }

  // A run that reaches its end while the stop question is open waits for the answer: "Ja" at
  // any moment before the result is in place leaves nothing.
  async function StopQuestionAnswered() {
    while (stopQuestion !== null) {
      await stopQuestion;
    }
  }

  function PrepareCoder(password) {
    module ??= coding.CompileModule(build);
    const codePoints = coding.PasswordCodePoints(password, build.defaultPassword);
    // Refused here, before any picker: the same rule the workers apply.
    const check = new coding.BlockCoder(module, codePoints);
    const blockSize = check.blockSize;
    check.Dispose();
    return { codePoints, blockSize };
  }

  async function RunCommand(kind, dropped = null) {
    if (run !== null || starting) {
      return;
    }
    starting = true;
    let sink = null;
    try {
      const file = dropped ?? await ChooseInput();
      if (file === null) {
        return;
      }
      const password = $('Edit1').value;
      const { codePoints, blockSize } = PrepareCoder(password);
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
      run = new Run({ kind, file, sink, module, codePoints, blockSize,
        show: (state) => display.Show(state), beforeCommit: StopQuestionAnswered });
      sink = null; // the run's own from here
      const { saved, looksRandom } = await run.Execute();
      display.Flush();
      document.body.style.cursor = '';
      await ShowMessage(kind.endMessage, looksRandom ? `${saved}\n\n${RandomBytesQuestion}` : saved);
      gauge.Show(false);
    } catch (error) {
      await sink?.Abort();
      document.body.style.cursor = '';
      gauge.Show(false);
      if (stopQuestion !== null) {
        Dismiss();
      }
      if (error instanceof Cancelled) {
        await ShowMessage(error.message);
      } else {
        await ShowMessage(ErrorText(error),
          error instanceof coding.PasswordRefused ? '' : 'Es wurde nichts geschrieben.');
      }
    } finally {
      run = null;
      starting = false;
      SetCommandsEnabled(true);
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

  // Inside a frame of another site the page could be made to save what that site wants: it
  // refuses to work there.
  function FramedByAnotherOrigin() {
    if (window.top === window.self) {
      return false;
    }
    try {
      return window.top.location.origin !== window.location.origin;
    } catch {
      return true;
    }
  }

  document.title = FormCaption;
  $('FormCaption').textContent = FormCaption;
  if (FramedByAnotherOrigin()) {
    $('Form1').hidden = true;
    $('Form1').inert = true;
    $('Framed').hidden = false;
    return;
  }
  KalveroForm.DrawEmblem($('Emblem'));
  KalveroForm.FitToWidth();
  window.addEventListener('resize', () => KalveroForm.FitToWidth());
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
  // Escape acts on its release, and only when its press met no open box: the press that
  // closes a box (the stop question's "Nein") is not taken again as a new request to stop.
  let escapeForThePage = false;
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !event.repeat) {
      escapeForThePage = !IsOpen();
    }
  });
  document.addEventListener('keyup', (event) => {
    if (event.key !== 'Escape' || !escapeForThePage || IsOpen()) {
      return;
    }
    escapeForThePage = false;
    if (run !== null && !$('Fortschritt').hidden) {
      AskToStop();
    } else if (!$('Panel4').hidden) {
      ShowInformation(false);
    }
  });
  window.addEventListener('beforeunload', (event) => {
    if (run !== null) {
      event.preventDefault();
    }
  });
  $('Edit1').focus();
})();
