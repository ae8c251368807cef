// arcpack view's page in a real browser: Debian's chromium, headless, driven by playwright-core.
//
//   node view_browser_test.mjs ARCPACK CHROMIUM ARCHIVE SCREENSHOT
//
// ARCHIVE is the archive make_view_fixture writes (view_fixture.h); SCREENSHOT is where the
// picture of the page showing a visual index goes (docs/view.png is one, made by this test).
// Exits 0 when every check holds, 1 with the failed checks listed.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const [arcpack, browserPath, archive, screenshot] = process.argv.slice(2);
const failures = [];
function check(what, ok, detail = '') {
  if (!ok) failures.push(what + (detail ? ': ' + detail : ''));
}

// The server, and the address its one line gives.
function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn(arcpack, ['view', '--no-browser', archive], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) {
        const match = line.match(/ at (http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}) \(Ctrl\+C to stop\)$/);
        if (match) resolve({ server, url: match[1] });
        else reject(new Error('unexpected line: ' + line));
      }
    });
    server.on('exit', (code) => reject(new Error('arcpack view ended with ' + code)));
  });
}

// verify's report (exit status 1: the archive holds a damaged entry on purpose).
function verifyReport() {
  try {
    return execFileSync(arcpack, ['verify', '--quiet', archive], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    return String(error.stdout);
  }
}
const reason = verifyReport();
const { server, url } = await startServer().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
const profile = mkdtempSync(join(tmpdir(), 'kit-view-browser-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: browserPath,
  headless: true,
  args,
  viewport: { width: 1100, height: 640 },
});
let dialogs = 0;
const errors = [];
let step = 'loading the page';
try {
  const page = browser.pages()[0] || await browser.newPage();
  page.on('dialog', (dialog) => {
    dialogs++;
    dialog.dismiss();
  });
  page.on('pageerror', (error) => errors.push(error.message));
  // The answers the page expects to fail (422 for the damaged entry and the record without its
  // base, 404 for the browser's own favicon request) are no script error.
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text());
  });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll('#tree .entry').length === 11, null, { timeout: 10000 });

  // Every entry, the Shift-JIS folders as folders, the markup as text.
  const names = await page.$$eval('#tree .entry .name', (nodes) => nodes.map((n) => n.textContent));
  for (const wanted of ['bg.bmp', 'ov1.bmp', '表.png', 'シーン.txt', 'visual.dat', 'visual32.dat', 'data.bin',
    'damaged.txt', '<img src=x onerror=alert(1)>']) {
    check('the tree shows ' + wanted, names.includes(wanted), names.join(', '));
  }
  const folders = await page.$$eval('#tree .folder-name', (nodes) => nodes.map((n) => n.textContent));
  check('画像 is a folder', folders.includes('画像/'), folders.join(', '));
  check('script is a folder', folders.includes('script/'), folders.join(', '));
  check('no element came from a name', (await page.$$('#tree img')).length === 0);

  const choose = async (name) => {
    step = 'choosing ' + name;
    await page.locator('#tree .entry', { has: page.locator('.name', { hasText: name }) }).first().click();
    await page.waitForFunction((n) => document.getElementById('preview-title')?.textContent.endsWith(n), name);
  };
  const pictureSize = async () => {
    await page.waitForFunction(() => {
      const image = document.getElementById('preview-image');
      return image && image.complete && image.naturalWidth > 0;
    }, null, { timeout: 10000 });
    return page.$eval('#preview-image', (image) => [image.naturalWidth, image.naturalHeight]);
  };

  await choose('表.png');
  let size = await pictureSize();
  check('the PNG is 5 x 3 pixels', size[0] === 5 && size[1] === 3, size.join(' x '));
  await page.waitForFunction(() => document.getElementById('preview-size')?.textContent === '5 × 3 pixels');

  await choose('bg.bmp');
  size = await pictureSize();
  check('the BMP is 16 x 12 pixels', size[0] === 16 && size[1] === 12, size.join(' x '));

  await choose('シーン.txt');
  await page.waitForSelector('#preview-text');
  const text = await page.textContent('#preview-text');
  check('the script shows its Japanese text', text.startsWith('「こんにちは」と彼女は言った。'), text);

  await choose('data.bin');
  await page.waitForSelector('#preview-hex');
  const hex = await page.textContent('#preview-hex');
  check('data.bin shows as hex', hex.startsWith('00000000  00 01 02 fe ff 10 80 7f'), hex);

  await choose('damaged.txt');
  await page.waitForSelector('#preview-problem, #entry-problem');
  const problem = await page.textContent('#preview-problem, #entry-problem');
  const verifyLine = reason.split('\n').find((l) => l.startsWith('damaged.txt: ')) || '';
  check('the damaged entry shows verify\'s reason', verifyLine !== '' && problem.includes(verifyLine.slice(13)),
    problem + ' / ' + verifyLine);

  await choose('<img src=x onerror=alert(1)>');
  await page.waitForSelector('#preview-text');
  check('the markup is a title\'s text', (await page.textContent('#preview-title')) === '<img src=x onerror=alert(1)>');

  step = 'using the keyboard';
  // The keyboard: / to the filter, a part of a name, down into the tree.
  await page.keyboard.press('/');
  await page.keyboard.type('visual.d');
  await page.keyboard.press('ArrowDown');
  await page.waitForFunction(() => document.getElementById('preview-title')?.textContent === 'visual.dat');
  const shown = await page.$$eval('#tree .entry:not(.hidden)', (rows) => rows.length);
  check('the filter leaves one entry', shown === 1, String(shown));
  await page.waitForFunction(() => {
    const images = [...document.querySelectorAll('.record-image')];
    return images.length === 2 && images.every((i) => i.complete && i.naturalWidth > 0) &&
      document.querySelectorAll('.record-failed').length === 1;
  }, null, { timeout: 10000 });
  const records = await page.$$eval('.record-image', (images) => images.map((i) => [i.naturalWidth, i.naturalHeight]));
  check('the composed records have the base\'s size', records.every((r) => r[0] === 16 && r[1] === 12),
    JSON.stringify(records));
  const failed = await page.textContent('.record-failed .problem');
  check('a missing base shows keyweave\'s line', failed === 'Could not open missing.bmp (No such file or directory)',
    failed);
  const composer = await page.$eval('#composer', (select) => select.value);
  check('visual.dat reads with keyweave', composer === 'keyweave', composer);
  // The whole tree again, visual.dat still shown, for the picture of the page.
  await page.fill('#filter', '');
  await page.mouse.move(0, 0);
  await page.screenshot({ path: screenshot });

  // The other variant, chosen by the user.
  await page.selectOption('#composer', 'keystitch');
  await page.waitForFunction(() => document.querySelector('#composer')?.value === 'keystitch' &&
    document.querySelectorAll('.record').length > 0);
  check('no script error on the page', errors.length === 0, errors.join('; '));
} catch (error) {
  failures.push('the run stopped while ' + step + ': ' + error.message.split('\n')[0] + ' ' + errors.join('; '));
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  server.kill('SIGINT');
}
check('no dialog opened', dialogs === 0, String(dialogs));
if (failures.length > 0) {
  console.error(failures.map((f) => 'FAILED: ' + f).join('\n'));
  process.exit(1);
}
console.log('arcpack view in chromium: every check holds');
