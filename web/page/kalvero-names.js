// How a file's name appears in a text, for the page and the Node wrapper: control characters and
// the marks that turn or isolate the direction of text shown as escapes, as kalvero-cli shows a
// name's control characters, so that a name can neither reorder the text around it nor pretend
// another extension.
'use strict';

(function KalveroNamesScope(scope) {
  'use strict';

  const Named = { '\n': '\\n', '\r': '\\r', '\t': '\\t', '\\': '\\\\', '„': '\\„', '“': '\\“' };
  // C0 and C1 controls, the backslash, the quotation marks, and every direction mark, embedding,
  // override and isolate.
  const Shown = /[\u0000-\u001f\u007f-\u009f\\„“\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

  function Escape(character) {
    if (Named[character] !== undefined) {
      return Named[character];
    }
    const code = character.charCodeAt(0);
    if (code < 0x20 || code === 0x7f) {
      return '\\' + code.toString(8).padStart(3, '0');
    }
    if (code <= 0x9f) {
      // As the bytes of its UTF-8 form, as kalvero-cli shows an 8-bit terminal command.
      return '\\xc2\\x' + code.toString(16).padStart(2, '0');
    }
    return '\\u' + code.toString(16).padStart(4, '0');
  }

  // The name with every character that could act on the text around it written out.
  function VisibleName(name) {
    return name.replace(Shown, Escape);
  }

  // „name“ for a terminal, as kalvero-cli quotes it.
  function QuotedName(name) {
    return '„' + VisibleName(name) + '“';
  }

  // „name“ for a page: visible, and isolated (U+2068 … U+2069) so that a right-to-left name
  // cannot reorder the words beside it.
  function IsolatedName(name) {
    return '„\u2068' + VisibleName(name) + '\u2069“';
  }

  scope.KalveroNames = { VisibleName, QuotedName, IsolatedName };
})(globalThis);
