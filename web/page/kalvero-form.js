// The form's parts: the strips that show a block's start, the progress bar, the emblem, and the
// form's scale on a narrow screen.
'use strict';

globalThis.KalveroForm = (() => {
  const $ = (id) => document.getElementById(id);

  // The first bytes of a block that a strip can show.
  const CaptionLimit = 256;
  const Placeholder = '\u25a1';
  const windows1252 = new TextDecoder('windows-1252');
  // Shown as the placeholder: control characters, DEL, the soft hyphen, and the C1 controls the
  // decoder gives the five bytes Windows-1252 leaves unused.
  const Unprintable = /[\u0000-\u001f\u007f-\u009f\u00ad]/g;

  // A block's start as a strip shows it: Windows-1252 text up to the first zero byte or line
  // break, a placeholder for each byte without a printable character.
  function BlockCaption(bytes) {
    const start = bytes.subarray(0, CaptionLimit);
    let end = start.findIndex((byte) => byte === 0 || byte === 0x0a || byte === 0x0d);
    if (end < 0) {
      end = start.length;
    }
    return windows1252.decode(start.subarray(0, end)).replace(Unprintable, Placeholder);
  }

  // A strip's one line, centred where it fits, else from its left edge.
  function SetCaption(panel, caption) {
    const span = panel.firstElementChild;
    span.textContent = caption;
    panel.classList.toggle('overlong', span.scrollWidth > panel.clientWidth - 4);
  }

  const moreContrast = matchMedia('(prefers-contrast: more)');

  function Luminance(colour) {
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16) / 255)
      .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  }

  // The percentage's colour on a part of the bar: as the window picks it (black on a light
  // ground, white on a dark one), or, where more contrast is asked for, whichever of the two
  // contrasts more.
  function TextOn(colour) {
    if (moreContrast.matches) {
      const light = Luminance(colour);
      return (light + 0.05) / 0.05 >= 1.05 / (light + 0.05) ? '#000000' : '#ffffff';
    }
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
      this.element.querySelector('.filled').style.width = Math.floor(561 * kept / 100) + 'px';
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
  moreContrast.addEventListener('change', () => gauge.SetForeColor(gauge.colour));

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

  // ---- a narrow screen ----------------------------------------------------------------------

  // The form keeps its window's size and places; where the screen is narrower, it is scaled
  // down as a whole so that it fits and nothing scrolls sideways.
  const FormWidth = 565;
  function FitToWidth() {
    const form = $('Form1');
    const body = getComputedStyle(document.body);
    const room = document.documentElement.clientWidth - parseFloat(body.marginLeft) -
      parseFloat(body.marginRight);
    form.style.zoom = room < FormWidth ? String(Math.max(0.1, room / FormWidth)) : '';
  }

  return { BlockCaption, CaptionLimit, gauge, display, DrawEmblem, FitToWidth };
})();
