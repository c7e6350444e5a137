// The page's message boxes: one modal <dialog> at a time, its <form method="dialog"> answering
// with the button pressed; Escape answers no. The box is named by its title and described by
// all of its text. Errors are said in German, a browser's own included.
'use strict';

globalThis.KalveroBoxes = (() => {
  const $ = (id) => document.getElementById(id);
  const ApplicationTitle = 'Kalvero 2000';

  // Resolves to { yes, value, extra } once the box is closed. `onYes` runs inside the press of
  // the first button (or Return in the field), where the browser still grants a file picker.
  function Ask({ text, details = '', field = null, yes = 'OK', no = null, onYes = null }) {
    const dialog = $('Prompt');
    const form = $('PromptForm');
    const input = $('PromptField');
    $('PromptTitle').textContent = ApplicationTitle;
    $('PromptText').textContent = text;
    $('PromptDetails').textContent = details;
    $('PromptFieldLabel').hidden = input.hidden = field === null;
    $('PromptFieldLabel').textContent = field ?? '';
    input.value = '';
    $('PromptYes').textContent = yes;
    $('PromptNo').hidden = no === null;
    $('PromptNo').textContent = no ?? '';
    dialog.returnValue = '';
    return new Promise((resolve) => {
      let value = '';
      let extra;
      form.onsubmit = (event) => {
        value = input.value;
        input.value = '';
        if (event.submitter !== $('PromptNo') && onYes) {
          extra = onYes(value);
        }
      };
      dialog.onclose = () => {
        form.onsubmit = dialog.onclose = null;
        input.value = '';
        resolve({ yes: dialog.returnValue === 'yes', value, extra });
      };
      dialog.showModal();
      (field !== null ? input : $('PromptYes')).focus();
    });
  }

  function ShowMessage(text, details = '') {
    return Ask({ text, details });
  }

  // Closes the open box as if its second button were pressed.
  function Dismiss() {
    if ($('Prompt').open) {
      $('Prompt').close('no');
    }
  }

  function IsOpen() {
    return $('Prompt').open;
  }

  // The browser's errors by name, as the page says them; its own English text is never shown.
  const BrowserErrors = {
    AbortError: 'Der Browser hat den Vorgang abgebrochen.',
    NotAllowedError: 'Der Browser hat den Zugriff auf die Datei nicht erlaubt.',
    SecurityError: 'Der Browser hat den Zugriff aus Sicherheitsgründen verweigert.',
    QuotaExceededError: 'Für die Datei ist kein Platz mehr frei (auf dem Datenträger oder im ' +
      'Speicher, den der Browser dieser Seite gibt).',
    NotFoundError: 'Die Datei wurde nicht gefunden; vielleicht wurde sie verschoben oder gelöscht.',
    NotReadableError: 'Die Datei konnte nicht gelesen werden; vielleicht wurde sie inzwischen ' +
      'verändert oder der Zugriff entzogen.',
    InvalidStateError: 'Die Datei hat sich während des Laufs verändert.',
    NoModificationAllowedError: 'Die Datei darf nicht verändert werden.',
    InvalidModificationError: 'Die Datei konnte nicht so verändert werden.',
    TypeMismatchError: 'An dieser Stelle steht keine Datei.',
    NotSupportedError: 'Das kann dieser Browser nicht.',
  };

  // What the user reads for `error`: the page's own messages as they are, a browser's by its
  // name.
  function ErrorText(error) {
    if (error instanceof KalveroCoding.KalveroError) {
      return error.message;
    }
    return BrowserErrors[error?.name] ??
      `Der Browser meldete einen unerwarteten Fehler (${error?.name ?? 'unbekannt'}).`;
  }

  return { Ask, ShowMessage, Dismiss, IsOpen, ErrorText };
})();
