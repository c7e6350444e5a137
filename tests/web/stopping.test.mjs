// Stopping a run: the question "Lauf abbrechen?" at each moment before the result is in place,
// with the writes and the close held by a save picker whose stream the test opens and shuts.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as web from './support.mjs';

const cli = process.env.KALVERO_CLI ?? 'build/release/cli/kalvero-cli';
const password = 'abbrechen';
const oldText = 'die alte Fassung';

// The browser, the page's server and a scratch folder for this file's tests.
const session = web.PageSession();

async function OpenPage() {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  web.InterceptFileChooser(page);
  await web.SaveThroughHeldStream(page);
  // Each opening of the stop question, counted as it happens.
  await page.addInitScript(() => {
    window.kalveroStopQuestions = 0;
    addEventListener('DOMContentLoaded', () => {
      const box = document.getElementById('Prompt');
      new MutationObserver(() => {
        if (box.open && document.getElementById('PromptText').textContent === 'Lauf abbrechen?') {
          ++window.kalveroStopQuestions;
        }
      }).observe(box, { attributes: true, attributeFilter: ['open'] });
    });
  });
  await page.goto(session.server.url);
  return { page, errors, close: () => context.close() };
}

// A file under one write piece: all of it reaches the stream in the run's last write.
function SmallInput() {
  const input = join(session.work.folder, 'klein.bin');
  writeFileSync(input, web.PatternBytes(1024 * 1024 + 17));
  const passwordFile = join(session.work.folder, 'klein.pw');
  writeFileSync(passwordFile, password + '\n');
  const coded = join(session.work.folder, 'klein.cli.kal');
  execFileSync(cli, ['encode', '-f', '--password-file', passwordFile, input, coded]);
  return { input, coded };
}

async function StartRun(page, input) {
  await web.WritePrivateFile(page, 'klein.bin.kal', oldText);
  await page.evaluate(() => {
    window.kalveroHeld.hold = ['write'];
  });
  await page.fill('#Edit1', password);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#SpeedButton1');
  await (await chooser).setFiles(input);
  await page.fill('#PromptField', password);
  await page.click('#PromptYes');
  await page.waitForFunction(() => window.kalveroHeld.waiting.has('write'));
}

async function AskToStop(page) {
  await page.keyboard.press('Escape');
  await page.waitForSelector('#Prompt[open] #PromptYes:text("Ja")');
  assert.equal(await page.textContent('#PromptText'), 'Lauf abbrechen?');
}

test('"Ja" at any moment before the result is in place leaves nothing, and the end message says so', async () => {
  const { input, coded } = SmallInput();
  const cases = [
    { what: 'the last write held: the stream is aborted', releaseFirst: false, answer: 'Ja' },
    { what: 'all written, the close not yet made: the close waits for the answer', releaseFirst: true, answer: 'Ja' },
    { what: '"Nein" with all written: the run goes on and saves', releaseFirst: true, answer: 'Nein', saved: true },
    { what: '"Nein" with the write held: the run goes on and saves', releaseFirst: false, answer: 'Nein', saved: true },
  ];
  for (const c of cases) {
    const { page, errors, close } = await OpenPage();
    await StartRun(page, input);
    await AskToStop(page);
    if (c.releaseFirst) {
      await page.evaluate(() => window.kalveroHeld.Release('write'));
      await page.waitForFunction(() => window.kalveroHeld.calls.includes('written'));
    }
    await page.click(c.answer === 'Ja' ? '#PromptYes' : '#PromptNo');
    if (!c.releaseFirst) {
      await page.evaluate(() => window.kalveroHeld.Release('write'));
    }
    const message = await web.EndMessage(page);
    const calls = await page.evaluate(() => window.kalveroHeld.calls);
    if (c.saved) {
      assert.equal(message.text, 'verschlüsselung beendet!', c.what);
      assert.equal(await web.PrivateFileDigest(page, 'klein.bin.kal'), web.Sha256(coded), c.what);
      assert.ok(calls.includes('closed') && !calls.includes('abort'), `${c.what}: ${calls}`);
    } else {
      assert.equal(message.text, 'abgebrochen – es wurde nichts geschrieben.', c.what);
      assert.equal(await web.PrivateFileText(page, 'klein.bin.kal'), oldText, c.what);
      assert.ok(calls.includes('abort') && !calls.includes('close'), `${c.what}: ${calls}`);
    }
    await web.BackAtRest(page);
    assert.deepEqual(errors, [], c.what);
    await close();
  }
});

test('Escape during the stop question withdraws it once, and the run goes on to save', async () => {
  const { input, coded } = SmallInput();
  const { page, errors, close } = await OpenPage();
  await StartRun(page, input);
  await AskToStop(page);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#Prompt', { state: 'hidden' });
  // Time for a box that reopens to show before the run may end.
  await page.waitForTimeout(500);
  assert.ok(!(await page.isVisible('#Prompt')), 'the question came back');
  await page.evaluate(() => window.kalveroHeld.Release('write'));
  const message = await web.EndMessage(page);
  assert.equal(message.text, 'verschlüsselung beendet!');
  assert.equal(await web.PrivateFileDigest(page, 'klein.bin.kal'), web.Sha256(coded));
  assert.equal(await page.evaluate(() => window.kalveroStopQuestions), 1);
  assert.deepEqual(errors, []);
  await close();
});
