// The page as a user meets it: opened from its folder, the save step without the File System
// Access API, a cancelled run, the password's refusals and hint, the keyboard, and its look at
// rest beside the window's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, ftruncateSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import * as web from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));

const knownAnswers = join(here, '..', 'data', 'known-answer');
const windowAtRest = join(here, '..', 'data', 'ui', 'start.png');

// The browser, the page's server and a scratch folder for this file's tests.
const session = web.PageSession();

// A page of its own; `picker` false takes the File System Access API away.
async function OpenPage({ url = session.server.url, picker = true } = {}) {
  const context = await session.browser.newContext({ acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const requests = web.RecordRequests(page);
  web.InterceptFileChooser(page);
  if (picker) {
    await web.SaveIntoPrivateFiles(page);
  } else {
    await page.addInitScript(() => {
      delete window.showSaveFilePicker;
    });
  }
  await page.goto(url);
  return { page, requests, errors, close: () => context.close() };
}

function SparseFile(name, size) {
  const path = join(session.work.folder, name);
  const descriptor = openSync(path, 'w');
  ftruncateSync(descriptor, size);
  closeSync(descriptor);
  return path;
}

// kalvero-cli's coded file of `size` pattern bytes under `password`, beside the plain one.
function CliCoded(name, size, password) {
  const plain = join(session.work.folder, name);
  writeFileSync(plain, web.PatternBytes(size));
  writeFileSync(plain + '.pw', password + '\n');
  execFileSync(process.env.KALVERO_CLI ?? 'build/release/cli/kalvero-cli',
    ['encode', '-f', '--password-file', plain + '.pw', plain, plain + '.cli.kal'], { stdio: 'ignore' });
  return { input: plain, password, coded: plain + '.cli.kal' };
}

test('opened from its folder, the page codes and offers the result as a download, in order however many pieces it has', async () => {
  const cases = [
    { what: 'a known-answer file', input: join(knownAnswers, 'multi-block.plain'),
      password: web.PasswordFileText(join(knownAnswers, 'multi-block.pw')), coded: join(knownAnswers, 'multi-block.coded') },
    // More than two batches of about 8 MiB, the last one short.
    { what: 'a file of several pieces', ...CliCoded('mehrteilig.bin', 20 * 1024 * 1024 + 5, 'Stücke') },
  ];
  const { page, requests, errors, close } = await OpenPage({ url: web.fileUrl, picker: false });
  for (const c of cases) {
    const download = page.waitForEvent('download');
    const message = await web.RunThroughPage(page, { command: 'encode', password: c.password, input: c.input });
    assert.equal(message.text, 'verschlüsselung beendet!', c.what);
    const name = c.input.split('/').pop().replace(/\./g, '\\.');
    assert.match(message.details, new RegExp(`als Download „\u2068${name}\\.kal\u2069“ angeboten`), c.what);
    const saved = join(session.work.folder, 'download.kal');
    await (await download).saveAs(saved);
    assert.ok(readFileSync(saved).equals(readFileSync(c.coded)), c.what);
  }
  assert.deepEqual(web.ForeignRequests(requests, web.fileUrl.replace(/index\.html$/, '')), []);
  assert.deepEqual(errors, []);
  await close();
});

test('without the File System Access API a file above the download limit is refused before anything is coded', async () => {
  const { page, close } = await OpenPage({ picker: false });
  let downloads = 0;
  page.on('download', () => ++downloads);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(SparseFile('over-the-limit', 1024 * 1024 * 1024 + 1));
  const message = await web.EndMessage(page);
  assert.match(message.text, /nur als Download speichern, und das bis 1 GiB/);
  assert.match(message.text, /Es wurde nichts codiert/);
  assert.ok(await page.isHidden('#Fortschritt'));
  assert.equal(downloads, 0);
  await close();
});

test('a cancelled run saves nothing: an old file of the chosen name keeps its bytes', async () => {
  const { page, close } = await OpenPage();
  const input = SparseFile('long-run', 2 * 1024 * 1024 * 1024);
  await web.WritePrivateFile(page, 'long-run.kal', 'die alte Fassung');
  await page.fill('#Edit1', 'abbrechen');
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(input);
  await page.fill('#PromptField', 'abbrechen');
  await page.click('#PromptYes');
  await page.waitForSelector('#Fortschritt', { state: 'visible' });
  await page.keyboard.press('Escape');
  await page.waitForSelector('#Prompt[open] #PromptYes:text("Ja")');
  assert.equal(await page.textContent('#PromptText'), 'Lauf abbrechen?');
  await page.click('#PromptYes');
  const message = await web.EndMessage(page);
  assert.equal(message.text, 'abgebrochen – es wurde nichts geschrieben.');
  assert.equal(await web.PrivateFileText(page, 'long-run.kal'), 'die alte Fassung');
  await web.BackAtRest(page);
  await close();
});

test('the password is refused, repeated or hinted at as the window does it', async () => {
  const plain = join(session.work.folder, 'brief.txt');
  // In Windows-1252, as the strips read it.
  writeFileSync(plain, 'Lieber Jürgen, das Treffen ist morgen um acht am Bahnhof.\n'.repeat(40), 'latin1');
  const cases = [
    { what: 'a character Windows-1252 lacks is named by its code point before any file is saved',
      command: 'encode', password: 'Ωmega', input: plain,
      text: 'Das Passwort enthält ein Zeichen, das nicht in Windows-1252 darstellbar ist: U+03A9.' },
    { what: 'a repetition that differs ends the run',
      command: 'encode', password: 'richtig', repeat: 'richitg', input: plain,
      text: 'Die Passwörter stimmen nicht überein. Es wurde nichts geschrieben.' },
    { what: 'decoding plain text, which gives random-looking bytes, asks whether the password was right',
      command: 'decode', password: 'falsch', input: plain, text: 'entschlüsselung beendet',
      details: /Zufallsbytes aus – war das Passwort richtig\?/ },
  ];
  const { page, errors, close } = await OpenPage();
  for (const c of cases) {
    const message = await web.RunThroughPage(page, c);
    assert.equal(message.text, c.text, c.what);
    if (c.details) {
      assert.match(message.details, c.details, c.what);
    }
  }
  // Encoded under the right password; the strips show the last block's plain and coded start.
  assert.equal((await web.RunThroughPage(page, { command: 'encode', password: 'richtig', input: plain })).text,
    'verschlüsselung beendet!');
  assert.equal(await page.textContent('#Panel2'), 'Lieber Jürgen, das Treffen ist morgen um acht am Bahnhof.');
  const coded = await page.textContent('#Panel3');
  assert.ok(coded.length > 0 && !coded.startsWith('Lieber'), coded);
  assert.deepEqual(errors, []);
  await close();
});

test('a file dropped on a command starts that run with it', async () => {
  const { page, close } = await OpenPage();
  await page.evaluate(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['Hallo'], 'gezogen.txt'));
    document.getElementById('SpeedButton2').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
  await page.waitForSelector('#Prompt[open]');
  assert.equal(await page.textContent('#PromptText'), 'decodierte Datei speichern in..');
  assert.match(await page.textContent('#PromptDetails'), /„\u2068gezogen\.txt\u2069“, 5 Bytes/);
  await page.click('#PromptNo');
  await close();
});

test('every control is reached by Tab, named, pressed by Enter or Space, and ringed only under keyboard focus', async () => {
  const { page, close } = await OpenPage();
  const focused = () => page.evaluate(() => document.activeElement.id);
  const ringed = (id) => page.evaluate((e) => getComputedStyle(document.getElementById(e)).outlineStyle !== 'none', id);
  assert.equal(await focused(), 'Edit1');
  const order = [];
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  assert.deepEqual(order, ['SpeedButton1', 'SpeedButton2', 'Image1']);
  assert.ok(await ringed('Image1'));
  for (const [role, name] of [['textbox', 'hier paßword eingeben:'], ['button', 'datei codieren'],
    ['button', 'datei decodieren'], ['button', /Emblem/], ['progressbar', 'Fortschritt']]) {
    assert.equal(await page.getByRole(role, { name, includeHidden: true }).count(), 1, String(name));
  }
  await page.keyboard.press('Enter');
  assert.ok(await page.isVisible('#Panel4'));
  assert.equal(await focused(), 'Button1');
  // The panel covers the field, the commands and the strips, for the mouse and the keyboard.
  assert.ok(await page.evaluate(() => {
    const covered = ['Edit1', 'SpeedButton1', 'SpeedButton2', 'Panel2', 'Panel3'].map((id) => document.getElementById(id));
    return covered.every((control) => {
      const box = control.getBoundingClientRect();
      const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return control.inert && document.getElementById('Panel4').contains(hit);
    });
  }));
  await page.keyboard.press('Space');
  assert.ok(await page.isHidden('#Panel4'));
  assert.equal(await focused(), 'Image1');
  // Enter on a command opens the file chooser.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(), 'SpeedButton2');
  const chooser = page.waitForEvent('filechooser', { timeout: 10000 });
  await page.keyboard.press('Enter');
  await chooser;
  // After mouse clicks the focus moves without a ring.
  await page.click('#Image1');
  await page.click('#Button1');
  assert.equal(await focused(), 'Image1');
  assert.ok(!(await ringed('Image1')));
  await close();
});

test('at rest the page shows the window\'s form: its bars, strips and panel in the window\'s places and colours', async () => {
  const { page, close } = await OpenPage();
  await page.evaluate(() => document.activeElement.blur());
  const shot = await page.locator('#Form1').screenshot();
  writeFileSync(process.env.KALVERO_WEB_SCREENSHOT ?? join(session.work.folder, 'rest.png'), shot);
  const seen = web.PngPixels(shot);
  const expected = web.PngPixels(readFileSync(windowAtRest));
  assert.deepEqual([seen.width, seen.height], [565, 349]);
  // Away from text and anti-aliased edges, where the two must agree exactly.
  const points = {
    'red square': [16, 16], 'red square, last pixel': [32, 32], 'ground beside it': [34, 16],
    'grey bar, top': [386, 9], 'grey bar, between the strips': [388, 164], 'grey bar, bottom': [388, 320],
    'ground below the grey bar': [388, 322], 'coded strip': [60, 148], 'coded strip, lit edge': [100, 136],
    'coded strip, shaded edge': [100, 160], 'plain strip': [60, 180], 'bottom panel': [300, 339],
    'bottom panel, lit edge': [300, 329], 'bottom panel, shaded edge': [300, 348],
    'emblem, first cell': [440, 216], 'emblem, last cell': [530, 300], 'ground left of the emblem': [425, 300],
  };
  for (const [what, [x, y]] of Object.entries(points)) {
    assert.deepEqual(seen.At(x, y), expected.At(x, y), `${what} at ${x},${y}`);
  }
  await close();
});
