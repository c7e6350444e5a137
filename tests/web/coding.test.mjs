// The page codes the same bytes as kalvero-cli: the checked-in known answers, the lengths where
// the blocks change shape, passwords with umlauts and the empty one, and a large file; each
// decoded back. Every run is driven as a user drives it, and the page asks for nothing but
// its own files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import * as web from './support.mjs';

const here = dirname(fileURLToPath(import.meta.url));

const knownAnswers = join(here, '..', 'data', 'known-answer');
const cli = process.env.KALVERO_CLI ?? 'build/release/cli/kalvero-cli';
const BlockSize = 10111;

let browser;
let server;
let page;
let requests;
let work;

before(async () => {
  browser = await web.LaunchBrowser();
  server = await web.ServePage();
  page = await browser.newPage();
  requests = web.RecordRequests(page);
  web.InterceptFileChooser(page);
  await web.SaveIntoPrivateFiles(page);
  await page.goto(server.url);
  work = web.TemporaryFolder();
});

after(async () => {
  await browser?.close();
  server?.close();
  work?.remove();
});

// Encodes `plain` through the page and returns the digest of what it saved; then decodes
// `coded` through the page and returns that digest too.
async function CodeBothWays(password, plain, coded) {
  const encoded = await web.RunThroughPage(page, { command: 'encode', password, input: plain });
  assert.equal(encoded.text, 'verschlüsselung beendet!');
  const decoded = await web.RunThroughPage(page, { command: 'decode', password, input: coded });
  assert.equal(decoded.text, 'entschlüsselung beendet');
  const name = (path) => path.split('/').pop();
  return {
    encoded: await web.PrivateFileDigest(page, name(plain) + '.kal'),
    decoded: await web.PrivateFileDigest(page, name(coded).replace(/\.kal$/, '')),
  };
}

test('the known-answer files code to their checked-in bytes and back', async () => {
  const names = readdirSync(knownAnswers).filter((f) => f.endsWith('.plain'))
    .map((f) => f.slice(0, -'.plain'.length));
  assert.ok(names.length > 0);
  for (const name of names) {
    const password = web.PasswordFileText(join(knownAnswers, name + '.pw'));
    // The coded file under a name the decode run turns back into the plain name.
    const coded = join(work.folder, name + '.plain.kal');
    writeFileSync(coded, web.Bytes(join(knownAnswers, name + '.coded')));
    const digests = await CodeBothWays(password, join(knownAnswers, name + '.plain'), coded);
    assert.equal(digests.encoded, web.Sha256(join(knownAnswers, name + '.coded')), name);
    assert.equal(digests.decoded, web.Sha256(join(knownAnswers, name + '.plain')), name);
  }
});

test('every length where the blocks change, under umlauts and the empty password, codes as kalvero-cli does', async () => {
  const cases = [
    { size: 0, password: 'Grüße aus Köln' },
    { size: 1, password: '' },
    { size: BlockSize - 1, password: 'Äpfel & Öl für „Jürgen“ – 5 €' },
    { size: BlockSize, password: 'ß' },
    { size: BlockSize + 1, password: '' },
    { size: 3 * BlockSize + 7, password: 'Straße' },
  ];
  for (const { size, password } of cases) {
    const label = `${size} bytes under ${JSON.stringify(password)}`;
    const plain = join(work.folder, `case-${size}`);
    writeFileSync(plain, web.PatternBytes(size));
    const coded = CliEncode(plain, password);
    const digests = await CodeBothWays(password, plain, coded);
    assert.equal(digests.encoded, web.Sha256(coded), label);
    assert.equal(digests.decoded, web.Sha256(plain), label);
  }
});

test('a 64 MiB file codes as kalvero-cli does and back', async () => {
  const plain = join(work.folder, 'large');
  writeFileSync(plain, web.PatternBytes(64 * 1024 * 1024));
  const coded = CliEncode(plain, 'Größer als jeder Stapel');
  const digests = await CodeBothWays('Größer als jeder Stapel', plain, coded);
  assert.equal(digests.encoded, web.Sha256(coded));
  assert.equal(digests.decoded, web.Sha256(plain));
});

test('the page asked for nothing but its own files', () => {
  assert.ok(requests.length > 0);
  assert.deepEqual(web.ForeignRequests(requests, server.url), []);
});

// kalvero-cli's coded file of `plain` beside it, as `plain`.kal.
function CliEncode(plain, password) {
  const passwordFile = plain + '.pw';
  writeFileSync(passwordFile, password + '\n');
  const coded = plain + '.kal';
  execFileSync(cli, ['encode', '-f', '--password-file', passwordFile, plain, coded],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  return coded;
}
