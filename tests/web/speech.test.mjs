// What the page says and how it is heard and seen: file names that cannot reorder the text around
// them, boxes a screen reader hears whole, the strips' characters, contrast and axe-core in every
// state, and a phone-sized screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import * as web from './support.mjs';

let browser;
let server;

before(async () => {
  browser = await web.LaunchBrowser();
  server = await web.ServePage();
});

after(async () => {
  await browser?.close();
  server?.close();
});

async function OpenPage(options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  web.InterceptFileChooser(page);
  await web.SaveThroughHeldStream(page);
  await page.goto(server.url);
  return { page, errors, close: () => context.close() };
}

// Presses a command and gives it `file` ({ name, buffer }); the save box is then open.
async function OpenSaveBox(page, command, file, password = 'geheim') {
  await page.fill('#Edit1', password);
  const chooser = page.waitForEvent('filechooser');
  await page.click(command === 'encode' ? '#SpeedButton1' : '#SpeedButton2');
  await (await chooser).setFiles({ mimeType: 'application/octet-stream', ...file });
  await page.waitForSelector('#Prompt[open]');
}

async function SaveAndEnd(page, password = 'geheim') {
  if (await page.isVisible('#PromptField')) {
    await page.fill('#PromptField', password);
  }
  await page.click('#PromptYes');
  return web.EndMessage(page);
}

test('a file name\'s control, direction and isolate characters are shown as escapes, the name isolated from the text around it', async () => {
  const cases = [
    { what: 'a right-to-left override before a reversed extension', command: 'encode',
      name: 'rechnung\u202efdp.exe', shown: 'rechnung\\u202efdp.exe', saved: 'rechnung\\u202efdp.exe.kal' },
    { what: 'an override in a coded file\'s name', command: 'decode',
      name: 'foto\u202egpj.exe.kal', shown: 'foto\\u202egpj.exe.kal', saved: 'foto\\u202egpj.exe' },
    { what: 'isolates, embeddings and marks', command: 'encode',
      name: 'a\u2067b\u2069c\u202bd\u202ce\u200ff\u061cg.txt',
      shown: 'a\\u2067b\\u2069c\\u202bd\\u202ce\\u200ff\\u061cg.txt',
      saved: 'a\\u2067b\\u2069c\\u202bd\\u202ce\\u200ff\\u061cg.txt.kal' },
    { what: 'the quotation marks around names', command: 'encode',
      name: 'x“ und „y', shown: 'x\\“ und \\„y', saved: 'x\\“ und \\„y.kal' },
    { what: 'a plain name with umlauts', command: 'encode',
      name: 'Übersicht März.pdf', shown: 'Übersicht März.pdf', saved: 'Übersicht März.pdf.kal' },
  ];
  const { page, errors, close } = await OpenPage();
  for (const c of cases) {
    await OpenSaveBox(page, c.command, { name: c.name, buffer: Buffer.from('Hallo Welt') });
    assert.equal((await page.textContent('#PromptDetails')).split('\n')[0],
      `„\u2068${c.shown}\u2069“, 10 Bytes`, c.what);
    const message = await SaveAndEnd(page);
    assert.equal(message.details.split('\n')[0], `gespeichert als „\u2068${c.saved}\u2069“`, c.what);
  }
  assert.deepEqual(errors, []);
  await close();
});

// The open box as a screen reader meets it, from the browser's accessibility tree.
async function BoxAsHeard(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const boxes = nodes.filter((node) => !node.ignored && ['dialog', 'alertdialog'].includes(node.role?.value));
  assert.equal(boxes.length, 1, 'one box open');
  return { name: boxes[0].name?.value, description: boxes[0].description?.value ?? '' };
}

const Spoken = (text) => text.replace(/\s+/g, ' ').trim();

test('every box is named by its title and described by all of its text', async () => {
  const { page, close } = await OpenPage();
  const plain = { name: 'brief.txt', buffer: Buffer.from('Lieber Jürgen, bis morgen.\n'.repeat(20)) };
  const Ended = async (command, password) => {
    await OpenSaveBox(page, command, plain, password);
    if (await page.isVisible('#PromptField')) {
      await page.fill('#PromptField', password);
    }
    await page.click('#PromptYes');
    await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")');
  };
  const states = [
    { what: 'the save box names the file and its size', open: () => OpenSaveBox(page, 'encode', plain),
      heard: ['verschlüsselte datei speichern in..', '„\u2068brief.txt\u2069“, 560 Bytes'] },
    { what: 'the save box warns of the built-in password', open: () => OpenSaveBox(page, 'encode', plain, ''),
      heard: ['eingebauten Standardpasswort'] },
    { what: 'the end message says where the result went', open: () => Ended('encode', 'geheim'),
      heard: ['verschlüsselung beendet!', 'gespeichert als „\u2068brief.txt.kal\u2069“'] },
    { what: 'the end of a decode under a wrong password says the hint', open: () => Ended('decode', 'geheim'),
      heard: ['entschlüsselung beendet', 'gespeichert als „\u2068decodiert-brief.txt\u2069“',
        'Zufallsbytes aus – war das Passwort richtig?'] },
    { what: 'a refused password names the character', open: () => OpenSaveBox(page, 'encode', plain, 'Ωmega'),
      heard: ['U+03A9'] },
  ];
  for (const s of states) {
    await s.open();
    await page.waitForSelector('#Prompt[open]');
    const heard = await BoxAsHeard(page);
    assert.equal(heard.name, 'Kalvero 2000', s.what);
    for (const text of s.heard) {
      assert.ok(Spoken(heard.description).includes(Spoken(text)), `${s.what}: "${text}" not in "${heard.description}"`);
    }
    // Everything the box shows is in its description.
    const shown = Spoken(await page.evaluate(() =>
      document.getElementById('PromptText').textContent + ' ' + document.getElementById('PromptDetails').textContent));
    assert.equal(Spoken(heard.description), shown, s.what);
    await page.click(await page.isVisible('#PromptNo') ? '#PromptNo' : '#PromptYes');
    await page.waitForSelector('#Prompt', { state: 'hidden' });
  }
  await close();
});

test('the strips show each byte as Windows-1252 does in the module\'s own table, a placeholder where it has no printable character', async () => {
  const { page, close } = await OpenPage();
  const mismatches = await page.evaluate(() => {
    const coder = new KalveroCoding.BlockCoder(KalveroCoding.CompileModule(KalveroBuild),
      KalveroCoding.PasswordCodePoints('x', KalveroBuild.defaultPassword));
    const wrong = [];
    for (let byte = 0; byte < 256; ++byte) {
      const caption = KalveroForm.BlockCaption(new Uint8Array([0x41, byte, 0x42]));
      const character = coder.Windows1252Character(byte);
      const ends = byte === 0 || byte === 0x0a || byte === 0x0d;
      const unprintable = byte < 0x20 || byte === 0x7f || byte === 0xad || character === null;
      const expected = ends ? 'A' : 'A' + (unprintable ? '\u25a1' : String.fromCodePoint(character)) + 'B';
      if (caption !== expected) {
        wrong.push({ byte, caption, expected });
      }
    }
    coder.Dispose();
    return wrong;
  });
  assert.deepEqual(mismatches, []);
  await close();
});

const axeSource = readFileSync(createRequire(join(web.modulesFolder, 'resolve.js')).resolve('axe-core/axe.min.js'), 'utf8');

// axe-core's violations on the page as it is now, each as rule: targets.
async function AxeViolations(page) {
  await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async () =>
    (await axe.run(document, { resultTypes: ['violations'] })).violations);
  return violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The page in each state a user meets: at rest, the information panel, the save box, during a
// run, the end message. Calls `check(state)` in each.
async function EachState(page, check) {
  await check('at rest');
  await page.click('#Image1');
  await check('information panel');
  await page.click('#Button1');
  await OpenSaveBox(page, 'encode', { name: 'probe.bin', buffer: Buffer.from(web.PatternBytes(300000)) });
  await check('save box');
  await page.evaluate(() => {
    window.kalveroHeld.hold = ['write'];
  });
  await page.fill('#PromptField', 'geheim');
  await page.click('#PromptYes');
  await page.waitForFunction(() => window.kalveroHeld.waiting.has('write'));
  await page.evaluate(() => KalveroForm.display.Flush());
  await check('during a run');
  await page.evaluate(() => window.kalveroHeld.Release('write'));
  await page.waitForSelector('#Prompt[open] #PromptYes:text("OK")');
  await check('end message');
  await page.click('#PromptYes');
}

test('axe-core finds no violation in any state, with more contrast, in forced colours, and by default but for the coded strip\'s colours', async () => {
  const modes = [
    { what: 'more contrast', media: { contrast: 'more' }, allowed: [] },
    { what: 'forced colours', media: { forcedColors: 'active' }, allowed: [] },
    // The coded strip keeps the window's white on red, 3.99:1.
    { what: 'by default', media: {}, allowed: [/^color-contrast: #Panel3( > span)?$/] },
  ];
  for (const mode of modes) {
    const { page, errors, close } = await OpenPage({ bypassCSP: true });
    await page.emulateMedia(mode.media);
    await EachState(page, async (state) => {
      const found = (await AxeViolations(page)).filter((v) => !mode.allowed.some((a) => a.test(v)));
      assert.deepEqual(found, [], `${mode.what}, ${state}`);
    });
    assert.deepEqual(errors, [], mode.what);
    await close();
  }
});

test('on a phone-sized screen the form is scaled down whole to fit, and nothing scrolls sideways', async () => {
  for (const width of [360, 320, 480]) {
    const { page, close } = await OpenPage({ viewport: { width, height: 740 }, isMobile: true, hasTouch: true });
    // The field's focus at the start scrolled the page sideways once.
    await page.waitForFunction(() => document.activeElement.id === 'Edit1');
    const seen = await page.evaluate(() => {
      const form = document.getElementById('Form1').getBoundingClientRect();
      const corner = document.getElementById('Label5').getBoundingClientRect();
      window.scrollTo(500, 0);
      return {
        scrollX: window.scrollX,
        overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
        form: { left: form.left, right: form.right, ratio: form.width / form.height },
        corner: { left: corner.left, top: corner.top },
      };
    });
    assert.equal(seen.scrollX, 0, `${width} px`);
    assert.ok(seen.overflow <= 0, `${width} px: ${seen.overflow} px to the side`);
    assert.ok(seen.form.left >= 0 && seen.form.right <= width, `${width} px: ${JSON.stringify(seen.form)}`);
    assert.ok(Math.abs(seen.form.ratio - 565 / 349) < 0.02, `${width} px: the form's shape changed`);
    assert.ok(seen.corner.left >= 0 && seen.corner.top >= 0, `${width} px: the red corner is cut`);
    await close();
  }
});
