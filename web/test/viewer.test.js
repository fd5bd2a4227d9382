// The page as a viewer of real firmware, in headless Chromium, driven
// through its controls' accessible names: selecting and copying lines, Find,
// jump links and Back, register names, Intel HEX input, Cancel, a file
// chosen again, stale converter results and the narrow layout.
//
// Settings (environment): PAGE, VESPIN and PLOVAN as for browser.test.js;
// FIRMWARE, a raw FX2 image (default: Debian's sigrok-firmware-fx2lafw one).
'use strict';
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, afterEach, before, beforeEach, describe, test } = require('node:test');
const harness = require('./harness');
const { record } = require('./hex_records');

const pagePath = path.resolve(process.env.PAGE || '');
const vespin = path.resolve(process.env.VESPIN || '');
const vespinSource = path.resolve(process.env.VESPIN_SOURCE || '');
const firmware = process.env.FIRMWARE || '/usr/share/sigrok-firmware/fx2lafw-saleae-logic.fw';

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-web-viewer-'));
const downloads = path.join(work, 'downloads');
const image = (name) => path.join(work, name);

// vespin NAME in the file's folder: the listing's bytes.
function nativeListing(file) {
  const run = spawnSync(vespin, [path.basename(file)], { cwd: path.dirname(file), maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `native vespin failed on ${file}`);
  return run.stdout;
}
const linesOf = (listing) => listing.toString('latin1').split(/(?<=\n)/);

// The lines of native vespin's listing of a large file that hold `text`,
// in any case.
function nativeMatchCount(file, text) {
  return new Promise((resolve, reject) => {
    const child = spawn(vespin, [path.basename(file)], { cwd: path.dirname(file), stdio: ['ignore', 'pipe', 'inherit'] });
    let rest = '';
    let matches = 0;
    child.stdout.setEncoding('latin1');
    child.stdout.on('data', (part) => {
      const lines = (rest + part).split('\n');
      rest = lines.pop();
      for (const line of lines) if (line.toLowerCase().includes(text)) ++matches;
    });
    child.on('error', reject);
    child.on('close', () => resolve(matches + (rest.toLowerCase().includes(text) ? 1 : 0)));
  });
}

let browser;
let saved;
let page;

async function listThroughPage(file, timeout) {
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', file), timeout);
}

// Chooses `file` as a user does: a click on the input opens the chooser.
async function chooseInDialog(name, file) {
  const input = await page.$(`#${name === 'Image file' ? 'image-file' : 'exe-file'}`);
  const [chooser] = await Promise.all([page.waitForFileChooser(), input.click()]);
  await chooser.accept([file]);
}

async function downloadListing() {
  const next = saved.nextDownload();
  await (await harness.control(page, 'Download listing')).click();
  return fs.readFileSync((await next).path);
}

// vespin-source NAME in the folder of `file`, named `name`: its bytes.
function nativeSource(file, name = path.basename(file)) {
  const run = spawnSync(vespinSource, [name], { cwd: path.dirname(file), maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `native vespin-source failed on ${file}`);
  return run.stdout;
}

// Waits until the source of the listed file is in, then downloads it:
// its bytes and the file's name.
async function downloadSource() {
  await page.waitForSelector('#download-source:not([disabled])');
  const next = saved.nextDownload();
  await (await harness.control(page, 'Download source')).click();
  const file = await next;
  return { bytes: fs.readFileSync(file.path), name: file.name };
}

// as31 assembles `source` into `expected`, the image's bytes.
function assertReassembles(source, expected) {
  const dir = fs.mkdtempSync(path.join(work, 'as31-'));
  fs.writeFileSync(path.join(dir, 'source.asm'), source);
  const run = spawnSync('as31', ['-Fbin', 'source.asm'], { cwd: dir });
  assert.equal(run.status, 0, `as31 refused the source (Debian package as31): ${run.stdout}`);
  assert.ok(fs.readFileSync(path.join(dir, 'source.bin')).equals(expected), 'as31 gives other bytes');
}

const regionEval = async (fn, ...args) => (await harness.control(page, 'Listing')).evaluate(fn, ...args);
const textOf = async (name) => (await harness.control(page, name)).evaluate((el) => el.textContent);
const listingStatus = () => page.$eval('#listing-status', (el) => el.textContent);
const markedLine = () => regionEval((el) => (el.querySelector('[aria-current="true"]') || {}).textContent || null);

const row = (start) => harness.rowShowing(page, start);
const copied = (action) => harness.copied(page, action);
const withKey = (modifier, key) => harness.press(page, key, modifier);
const setField = (name, text) => harness.setField(page, name, text);

before(async () => {
  assert.ok(fs.existsSync(pagePath), `page not found at ${pagePath}: set PAGE`);
  assert.ok(fs.existsSync(firmware), `no FX2 firmware at ${firmware} (Debian package sigrok-firmware-fx2lafw)`);
  fs.mkdirSync(downloads);
  fs.copyFileSync(firmware, image('fx2lafw.bin'));
  // LJMP into an instruction, LJMP past the image, a named register and bit.
  fs.writeFileSync(image('targets.bin'), Buffer.from([0x02, 0x00, 0x04, 0x02, 0x12, 0x34, 0xf5, 0x99, 0xc2, 0x98]));
  browser = await harness.launchBrowser({ downloadDir: downloads });
  saved = await harness.downloadsTo(browser, downloads);
});

// Each test has a page of its own, so that none depends on what the one
// before it did or left, whether it passed or failed.
beforeEach(async () => {
  page = await harness.openPage(browser, `file://${pagePath}`);
});

afterEach(async () => {
  const used = page;
  page = null;
  await harness.closePage(used);
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

describe('the fx2lafw firmware', () => {
  let native;
  before(() => { native = linesOf(nativeListing(image('fx2lafw.bin'))); });
  beforeEach(() => listThroughPage(image('fx2lafw.bin')));

  test('Download source gives what vespin-source writes, which as31 reassembles; the map and the source go to addresses', async () => {
    const { bytes, name } = await downloadSource();
    assert.equal(name, 'fx2lafw.asm');
    assert.ok(bytes.equals(nativeSource(image('fx2lafw.bin'))), 'the source differs from native vespin-source\'s');
    assertReassembles(bytes, fs.readFileSync(image('fx2lafw.bin')));

    // The memory map names its parts; a click at its start goes to 0000.
    const map = await page.$('canvas[role="img"]');
    assert.match(await map.evaluate((el) => el.getAttribute('aria-label')),
                 /^Memory map of fx2lafw.bin: \d+% code, \d+% data, \d+% text, \d+% 00h or FFh fill$/);
    const box = await map.boundingBox();
    await page.mouse.click(box.x + 0.25, box.y + box.height / 2);
    assert.match(await listingStatus(), /^Address 0000: line \d+/);

    // The source, with each label a link: following one shows its line.
    await (await harness.control(page, 'Show source')).click();
    assert.equal(await page.$eval('#show-source', (el) => el.getAttribute('aria-pressed')), 'true');
    const target = await page.$eval('#source-rows a', (a) => ({ text: a.textContent, line: a.dataset.line }));
    await (await page.$('#source-rows a')).click();
    const current = await page.$eval('#source-rows .line.current', (el) => el.textContent);
    assert.ok(current.startsWith(`${target.text}:`), `the link to ${target.text} shows: ${current}`);
  });

  test('a selection of lines across a scroll copies those lines as the listing holds them', async () => {
    const first = native.findIndex((l) => l.startsWith('0000  '));
    const last = first + 100;
    const lastStart = native[last].slice(0, 6);
    await harness.clickRow(page, '0000  ');
    await regionEval((el) => { el.scrollTop += 100 * 20; });
    await page.waitForFunction((start) => Array.from(document.querySelectorAll('.row')).some((r) => r.textContent.startsWith(start)), {}, lastStart);
    await page.keyboard.down('Shift');
    await harness.clickRow(page, lastStart);
    await page.keyboard.up('Shift');
    const expected = native.slice(first, last + 1).join('');
    const byKeys = await copied(() => withKey('Control', 'c'));
    assert.equal(byKeys, expected);
    assert.equal(await copied(async () => (await harness.control(page, 'Copy lines')).click()), expected);

    // Shift+arrows extend a selection from a clicked line, after a jump too.
    await setField('Address', '1e0a');
    await harness.clickRow(page, '1e0a  ');
    await (await harness.control(page, 'Listing')).focus();
    for (let i = 0; i < 3; ++i) await withKey('Shift', 'ArrowDown');
    const at = native.findIndex((l) => l.startsWith('1e0a  '));
    assert.equal(await copied(async () => (await harness.control(page, 'Copy lines')).click()),
                 native.slice(at, at + 4).join(''));
    // "Download lines" saves the same lines, named by their numbers.
    const next = saved.nextDownload();
    await (await harness.control(page, 'Download lines')).click();
    const lines = await next;
    assert.equal(lines.name, `fx2lafw-lines-${at + 1}-${at + 4}.lst`);
    assert.ok(fs.readFileSync(lines.path).equals(Buffer.from(native.slice(at, at + 4).join(''), 'latin1')));

    await (await harness.control(page, 'Listing')).focus();
    await withKey('Control', 'a');
    assert.equal(await copied(async () => (await harness.control(page, 'Copy lines')).click()), native.join(''));
  });

  test('Find counts the matching lines of the whole listing and steps through them', async () => {
    const field = await harness.control(page, 'Find');
    const describedBy = await field.evaluate((el) => document.getElementById(el.getAttribute('aria-describedby')).id);
    const expected = native.filter((l) => l.toLowerCase().includes('movx a,@dptr')).length;
    assert.equal(expected, 66);
    await setField('Find', 'movx A,@dptr');
    const status = () => page.$eval(`#${describedBy}`, (el) => el.textContent);
    await page.waitForFunction((id) => / of 66$/.test(document.getElementById(id).textContent), {}, describedBy);
    assert.equal(await status(), '1 of 66');
    assert.match(await markedLine(), /MOVX A,@DPTR$/);
    await page.keyboard.press('Enter');
    assert.equal(await status(), '2 of 66');
    await withKey('Shift', 'Enter');
    await withKey('Shift', 'Enter');
    assert.equal(await status(), '66 of 66');
    const lastMatch = native.filter((l) => l.includes('MOVX A,@DPTR')).pop().replace(/\r?\n$/, '');
    assert.equal(await markedLine(), lastMatch);
    await (await harness.control(page, 'Next match')).click();
    assert.equal(await status(), '1 of 66');
    await (await harness.control(page, 'Previous match')).click();
    assert.equal(await status(), '66 of 66');
  });

  test('jump targets are links to their lines, and Back returns step by step', async () => {
    await setField('Address', '0000');
    await harness.clickRow(page, '0000  ', { link: true });
    assert.match(await markedLine(), /^01b9  /);
    // AJMP 0438 at 1e0a goes to 0438 in the 2 KiB page of 1e0c: 1c38.
    await setField('Address', '1e0a');
    await harness.clickRow(page, '1e0a  ', { link: true });
    assert.match(await markedLine(), /^1c38  /);
    assert.match(await listingStatus(), /1c38/);
    await (await harness.control(page, 'Listing')).focus();
    await withKey('Alt', 'ArrowLeft');
    assert.match(await markedLine(), /^1e0a  /);
    await (await harness.control(page, 'Back')).click();
    await (await harness.control(page, 'Back')).click();
    assert.match(await markedLine(), /^0000  /);
  });

  test('the 400 px wide page does not scroll sideways', async () => {
    await page.setViewport({ width: 400, height: 800 });
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, view: window.innerWidth }));
    await page.setViewport({ width: 1000, height: 900 });
    assert.ok(widths.page <= widths.view, `${widths.page} px wide in a ${widths.view} px window`);
  });
});

test('registers and bits are described by their names; targets without a line say so', async () => {
  await listThroughPage(image('targets.bin'));
  const native = linesOf(nativeListing(image('targets.bin'))).map((l) => l.replace(/\r?\n$/, ''));
  const rows = await regionEval((el) => Array.from(el.querySelectorAll('.row')).map((r) => r.textContent).filter((t) => t));
  assert.deepEqual(rows, native.filter((l) => l !== ''));
  const names = await regionEval((el) => Array.from(el.querySelectorAll('[title]')).map((s) => [s.textContent, s.title]));
  assert.deepEqual(names.filter(([text]) => text.startsWith('[') || text.startsWith('!')),
                   [['[99]', 'SBUF'], ['!98', 'RI (SCON.0)']]);
  await harness.clickRow(page, '0000  ', { link: true });
  assert.match(await listingStatus(), /0004 has no line of its own: it lies inside the instruction at 0003/);
  await harness.clickRow(page, '0003  ', { link: true });
  assert.match(await listingStatus(), /1234 has no line of its own: it lies past the end of the image/);

  // Find takes the names that the page shows for what the listing prints.
  for (const [word, line] of [['sbuf', '0006  '], ['mov SBUF', '0006  '], ['ri', '0008  '], ['scon.0', '0008  ']]) {
    await setField('Find', '');
    await setField('Find', word);
    await page.waitForFunction((start) => document.getElementById('find-status').textContent === '1 of 1' &&
      ((document.querySelector('[aria-current="true"]') || {}).textContent || '').startsWith(start), {}, line)
      .catch(() => {});
    assert.ok(((await markedLine()) || '').startsWith(line), `${word}: ${await markedLine()}`);
    assert.equal(await page.$eval('#find-status', (el) => el.textContent), '1 of 1', word);
  }
});

describe('Intel HEX', () => {
  // Three pieces of the firmware, the last past ffff, as srec_cat writes
  // them (32-byte records, linear base records), and a start address.
  let hexFile;
  before(() => {
    const bytes = fs.readFileSync(firmware);
    fs.writeFileSync(image('a.bin'), bytes.subarray(0, 300));
    fs.writeFileSync(image('b.bin'), bytes.subarray(500, 700));
    fs.writeFileSync(image('c.bin'), bytes.subarray(0, 100));
    hexFile = image('firmware.hex');
    const run = spawnSync('srec_cat', ['a.bin', '-binary', 'b.bin', '-binary', '-offset', '0x1200',
                                       'c.bin', '-binary', '-offset', '0x10010', '-o', hexFile, '-intel'], { cwd: work });
    assert.equal(run.status, 0, 'srec_cat failed (Debian package srecord)');
    const lines = fs.readFileSync(hexFile, 'latin1').split('\n');
    assert.ok(lines.some((l) => l.startsWith(':20')), 'srec_cat wrote no 32-byte records');
    lines.splice(1, 0, ':0400000300001234B3\r');
    fs.writeFileSync(hexFile, lines.join('\n'));
  });

  test('lists the image the records describe, as native vespin lists srec_cat\'s image', async () => {
    const reference = path.join(work, 'reference', 'firmware.hex');
    fs.mkdirSync(path.dirname(reference));
    const run = spawnSync('srec_cat', [hexFile, '-intel', '-fill', '0x00', '0', '-maximum-address', hexFile, '-intel',
                                       '-o', reference, '-binary']);
    assert.equal(run.status, 0, 'srec_cat failed');
    await listThroughPage(hexFile);
    assert.ok((await downloadListing()).equals(nativeListing(reference)), 'the listing differs');
  });

  test('the source of an Intel HEX file is that of its image, named as the HEX file, or none past 64 KiB', async () => {
    const small = image('small.hex');
    const run = spawnSync('srec_cat', ['a.bin', '-binary', '-o', small, '-intel'], { cwd: work });
    assert.equal(run.status, 0, 'srec_cat failed');
    await listThroughPage(small);
    const { bytes, name } = await downloadSource();
    assert.equal(name, 'small.asm');
    // vespin-source of the raw image, under the HEX file's name.
    const reference = path.join(work, 'reference-source', 'small.hex');
    fs.mkdirSync(path.dirname(reference));
    fs.copyFileSync(image('a.bin'), reference);
    assert.ok(bytes.equals(nativeSource(reference)), 'the source differs');

    await listThroughPage(hexFile);
    await page.waitForSelector('#download-source:not([disabled])');
    await (await harness.control(page, 'Download source')).click();
    assert.match(await listingStatus(), /^vespin-source: firmware.hex holds more than 65,536 bytes/);
  });

  test('a malformed record gives its line number and no listing of its own', async () => {
    const lines = fs.readFileSync(hexFile, 'latin1').split('\n');
    lines[3] = lines[3].replace(/..(\r?)$/, (end, cr) => `${end.startsWith('00') ? '01' : '00'}${cr}`);
    const bad = image('bad.hex');
    fs.writeFileSync(bad, lines.join('\n'));
    await listThroughPage(bad);
    assert.match(await listingStatus(), /line 4: the checksum/);
    // What was listed before stays, and no listing of the refused file.
    assert.doesNotMatch(await regionEval((el) => el.textContent), /Input file: bad\.hex/);
    assert.notEqual(await page.$eval('#download-listing-name', (el) => el.textContent), 'as bad.lst');
  });
});

describe('Intel HEX by name, read strictly', () => {
  // Writes `name` with the records `lines` (CR LF line ends).
  const hexFile = (name, lines) => {
    fs.writeFileSync(image(name), lines.map((l) => `${l}\r\n`).join(''));
    return image(name);
  };
  test('a raw image that looks like Intel HEX is listed as its bytes; .HEX and .ihx in any case are read as HEX', async () => {
    const raw = image('colon.bin');
    fs.writeFileSync(raw, Buffer.from(':10000000000102030405060708090A0B0C0D0E0F78\r\n', 'latin1'));
    await listThroughPage(raw);
    assert.ok((await downloadListing()).equals(nativeListing(raw)), 'the raw image is not listed as vespin lists it');
    assert.doesNotMatch(await listingStatus(), /Intel HEX/);
    for (const name of ['FW.HEX', 'fw.Ihx']) {
      await listThroughPage(hexFile(name, [record(0, 0, [0x74, 0x41]), ':00000001FF']));
      assert.match(await listingStatus(), new RegExp(`^${name.replace('.', '\\.')}, read as Intel HEX: an image of 2 bytes: `));
      assert.ok((await downloadListing()).toString('latin1').includes('0000  7441   tA        MOV A,#41'));
    }
  });

  test('overlapping records, no data and characters that cannot be seen are refused, naming the line', async () => {
    const cases = [
      ['overlap.hex', [record(0, 0, [1, 2, 3]), record(0, 0x10, [4]), record(0, 2, [5]), ':00000001FF'],
       /line 3: address 00000002 is written twice, first on line 1/],
      ['empty.hex', [':00000001FF'], /holds no data record: there is nothing to list/],
      ['formfeed.hex', [`\f${record(0, 0, [1])}`], /line 1: byte 0Ch where a record starts with ":"/],
    ];
    for (const [name, lines, message] of cases) {
      await listThroughPage(hexFile(name, lines));
      assert.match(await listingStatus(), message, name);
      assert.doesNotMatch(await regionEval((el) => el.textContent), new RegExp(`Input file: ${name}`), name);
    }
  });
});

test('a file chosen again after it changed is listed again', async () => {
  const file = image('changing.bin');
  fs.writeFileSync(file, Buffer.from([0x00, 0x02, 0x12, 0x34]));
  await harness.whenListed(page, () => chooseInDialog('Image file', file));
  assert.ok((await downloadListing()).equals(nativeListing(file)));
  fs.writeFileSync(file, Buffer.from([0x74, 0x41, 0xa5]));
  await harness.whenListed(page, () => chooseInDialog('Image file', file));
  assert.ok((await downloadListing()).equals(nativeListing(file)), 'the old listing stayed');
});

test('a chooser closed without a choice leaves the file in use named, in both sections', async () => {
  const file = image('kept.bin');
  fs.writeFileSync(file, Buffer.from([0x00, 0x02, 0x12, 0x34]));
  await harness.whenListed(page, () => chooseInDialog('Image file', file));
  assert.equal(await page.$eval('#download-listing-name', (el) => el.textContent), 'as kept.lst');
  const exe = image('kept.exe');
  fs.writeFileSync(exe, Buffer.concat([Buffer.from('MZ'), Buffer.alloc(1022)]));
  await chooseInDialog('Executable', exe);
  for (const id of ['image-file', 'exe-file']) {
    const input = await page.$(`#${id}`);
    const [chooser] = await Promise.all([page.waitForFileChooser(), input.click()]);
    await chooser.cancel();
    // Some browsers tell the page only with the cancel event, a moment later.
    await page.waitForFunction((i) => document.getElementById(i).files.length === 1, { timeout: 5000 }, id)
      .catch(() => {});
    assert.equal(await input.evaluate((el) => (el.files[0] || {}).name || null), path.basename(id === 'image-file' ? file : exe),
                 id);
  }
  assert.equal(await (await harness.control(page, 'Convert')).evaluate((el) => el.disabled), false);
});

test('converter results are withdrawn when an input changes; a file gone says to choose it again', async () => {
  const exe = image('optrom.exe');
  const header = Buffer.alloc(512);
  header.write('MZ', 0, 'latin1');
  header.writeUInt16LE(0, 2);
  header.writeUInt16LE(2, 4);
  header.writeUInt16LE(32, 8);
  fs.writeFileSync(exe, Buffer.concat([header, Buffer.alloc(512, 0x90)]));
  await chooseInDialog('Executable', exe);
  const convert = async () => {
    await (await harness.control(page, 'Convert')).click();
    await page.waitForSelector('::-p-text(Exit status)');
    assert.ok(await page.$('::-p-aria(Download output)'));
  };
  const withdrawn = async (what) => {
    assert.equal(await page.$('::-p-text(Exit status)'), null, `${what}: the old status stays`);
    assert.equal(await page.$('::-p-aria(Download output)'), null, `${what}: the old file is offered`);
  };
  await convert();
  await setField('ROM size', '16');
  await withdrawn('ROM size');
  await convert();
  await (await harness.control(page, '/H')).click();
  await withdrawn('a switch');
  await convert();
  await chooseInDialog('Executable', exe);
  await withdrawn('the file chosen again');
  // A chooser closed without a choice keeps the file, to convert again.
  const input = await page.$('#exe-file');
  const [chooser] = await Promise.all([page.waitForFileChooser(), input.click()]);
  await chooser.cancel();
  await page.waitForFunction(() => document.getElementById('exe-file').files.length === 1, { timeout: 5000 }).catch(() => {});
  await withdrawn('a cancelled chooser');
  assert.equal(await (await harness.control(page, 'Convert')).evaluate((el) => el.disabled), false,
               'Convert after a cancelled chooser');
  await convert();
  fs.rmSync(exe);
  await (await harness.control(page, 'Convert')).click();
  await page.waitForSelector('::-p-text(Choose the file again)');
  await withdrawn('the file gone');
});

test('Find counts a 16 MiB listing, which copies whole; 24 MiB are too many to copy; Cancel ends a 64 MiB listing', async (t) => {
  const big = image('random-16m.bin');
  fs.writeFileSync(big, harness.pseudoRandomBytes(16 << 20, 8051));
  const expected = await nativeMatchCount(big, 'movx a,@dptr');
  // The progress shown while it lists rises from 0 to 100 % and never
  // passes 100, in the bar and in the status.
  await page.evaluate(() => {
    window.progressSeen = [];
    const bar = document.getElementById('listing-progress');
    new MutationObserver(() => window.progressSeen.push(`bar ${bar.value}`))
      .observe(bar, { attributes: true, attributeFilter: ['value'] });
    const status = document.getElementById('listing-status');
    new MutationObserver(() => {
      const read = /: (\d+)% read/.exec(status.textContent);
      if (read) window.progressSeen.push(`status ${read[1]}`);
    }).observe(status, { childList: true, characterData: true, subtree: true });
  });
  await listThroughPage(big, 120000);
  const progressSeen = await page.evaluate(() => window.progressSeen);
  for (const shown of ['bar', 'status']) {
    const values = progressSeen.filter((v) => v.startsWith(shown)).map((v) => Number(v.split(' ')[1]));
    t.diagnostic(`${shown} progress: ${values.join(' ')}`);
    assert.ok(values.length >= 2, `the ${shown} showed no progress: ${values.join(' ')}`);
    assert.ok(values.every((v, i) => v >= 0 && v <= 100 && (i === 0 || v >= values[i - 1])),
              `the ${shown}'s progress does not rise within 0 to 100: ${values.join(' ')}`);
    assert.equal(values.at(-1), 100, `the ${shown}'s progress ends short of 100: ${values.join(' ')}`);
  }
  const listedBytes = Number((await listingStatus()).match(/([\d,]+) bytes$/)[1].replace(/,/g, ''));
  // The text arrives in one input event, as a paste gives it: typing
  // through the browser's driver stalls the page's thread by itself.
  const largestGap = await harness.watchTimerGap(page);
  const started = Date.now();
  await (await harness.control(page, 'Find')).evaluate((field, text) => {
    field.focus();
    field.value = text;
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste', data: text }));
  }, 'MOVX A,@DPTR');
  await page.waitForFunction((text) => document.getElementById('find-status').textContent.endsWith(` of ${text}`),
                             { timeout: 60000 }, expected.toLocaleString('en-US'));
  t.diagnostic(`Find counted ${expected} matching lines of 16 MiB in ${Date.now() - started} ms`);
  const gap = await largestGap();
  t.diagnostic(`largest timer gap while counting: ${gap.toFixed(1)} ms`);
  assert.ok(gap < 250, `the page's thread stopped for ${gap.toFixed(1)} ms`);
  await setField('Find', '');

  // All 16 MiB copied: the page says that it is copying, then what it copied.
  await (await harness.control(page, 'Listing')).focus();
  await withKey('Control', 'a');
  const total = Number((await listingStatus()).match(/lines 1 to ([\d,]+)/)[1].replace(/,/g, ''));
  await page.evaluate(() => {
    window.copiedLength = -1;
    window.statusSeen = [];
    new MutationObserver(() => window.statusSeen.push(document.getElementById('listing-status').textContent))
      .observe(document.getElementById('listing-status'), { childList: true, characterData: true, subtree: true });
    window.addEventListener('copy', (event) => { window.copiedLength = event.clipboardData.getData('text/plain').length; }, { once: true });
  });
  await (await harness.control(page, 'Copy lines')).click();
  await page.waitForFunction(() => window.copiedLength >= 0, { timeout: 60000 });
  const seen = await page.evaluate(() => window.statusSeen);
  assert.ok(seen.some((text) => /^Copying [\d,]+ lines/.test(text)), `no sign of the copy: ${seen.join(' | ')}`);
  assert.equal(await page.evaluate(() => window.copiedLength), listedBytes, 'the copy holds the whole listing');
  assert.match(await listingStatus(), new RegExp(`^Copied ${total.toLocaleString('en-US')} lines`));
  fs.rmSync(big);

  // 24 MiB make more text than a browser can hold: the copy is refused with
  // a message that points to the download, and no copy takes place.
  const larger = image('random-24m.bin');
  fs.writeFileSync(larger, harness.pseudoRandomBytes(24 << 20, 8051));
  await listThroughPage(larger, 120000);
  await (await harness.control(page, 'Listing')).focus();
  await withKey('Control', 'a');
  const copiedNothing = await copied(() => withKey('Control', 'c'));
  assert.equal(copiedNothing, null, 'a copy took place');
  assert.match(await listingStatus(), /are more than this browser can copy at once: use "Download lines" instead/);
  fs.rmSync(larger);

  const huge = image('random-64m.bin');
  fs.writeFileSync(huge, harness.pseudoRandomBytes(64 << 20, 8051));
  await harness.chooseFile(page, 'Image file', huge);
  const cancel = await page.waitForSelector('::-p-aria(Cancel)', { visible: true });
  await page.waitForFunction(() => /% read/.test(document.getElementById('listing-status').textContent));
  const clicked = Date.now();
  await cancel.click();
  await page.waitForFunction(() => document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy') === 'false');
  t.diagnostic(`the listing ended ${Date.now() - clicked} ms after Cancel`);
  // What was listed before stays, with its download.
  assert.equal(await listingStatus(), 'Listing random-64m.bin cancelled: the listing of random-24m.bin is shown as before.');
  assert.equal(await (await harness.control(page, 'Download listing')).evaluate((el) => el.disabled), false);
  assert.notEqual(await regionEval((el) => el.textContent.trim()), '');
  assert.equal(await page.$eval('#download-listing-name', (el) => el.textContent), 'as random-24m.lst');

  // Cancel at any moment of a listing raises nothing: at once, while the
  // blocks are readied, and part way.
  for (const wait of [0, 30, 150, 400]) {
    await harness.chooseFile(page, 'Image file', huge);
    const button = await page.waitForSelector('::-p-aria(Cancel)', { visible: true });
    await new Promise((resolve) => setTimeout(resolve, wait));
    await button.click().catch(() => {});  // a listing may have ended first
    await page.waitForFunction(() => document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy') === 'false',
                               { timeout: 60000 });
    // What comes back from the workers of the cancelled run after Cancel.
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(page.errors, [], `after Cancel ${wait} ms in`);
  }
  fs.rmSync(huge);
});

test('the first lines of a 64 MiB image are shown, selected and searched while the rest is listed', async () => {
  const huge = image('random-64m.bin');
  fs.writeFileSync(huge, harness.pseudoRandomBytes(64 << 20, 8051));
  const firstLines = spawnSync('sh', ['-c', `"${vespin}" random-64m.bin | head -n 20`], { cwd: work }).stdout.toString('latin1');
  const busy = () => regionEval((el) => el.getAttribute('aria-busy'));
  const rowTexts = () => page.$$eval('.row:not([hidden])', (rows) => rows.map((r) => r.textContent));
  const firstScreen = async (name = 'random-64m.bin') => {
    await page.waitForFunction((file) => document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy') === 'true' &&
                               Array.from(document.querySelectorAll('.row')).some((row) => row.textContent === `Input file: ${file}`),
                               { polling: 10 }, name);
  };

  // A listing in view, left with lines selected.
  await listThroughPage(image('fx2lafw.bin'));
  const smallLines = await regionEval((el) => el.getAttribute('aria-rowcount'));
  await (await harness.control(page, 'Listing')).focus();
  for (let k = 0; k < 8; ++k) await page.keyboard.press('ArrowDown');
  await withKey('Shift', 'ArrowDown');
  const marked = await markedLine();
  const selectedBefore = await listingStatus();

  // The image's first lines come before its listing ends, native vespin's
  // own; lines can be selected in them.
  await harness.chooseFile(page, 'Image file', huge);
  await firstScreen();
  const shown = await rowTexts();
  const count = Math.min(shown.length, 20);
  assert.ok(count >= 10, `only ${count} rows are shown`);
  assert.deepEqual(shown.slice(0, count), firstLines.split('\n').slice(0, count).map((line) => line.replace(/\r$/, '')));
  await (await harness.control(page, 'Listing')).focus();
  await page.keyboard.press('ArrowDown');
  await withKey('Shift', 'ArrowDown');
  assert.match(await listingStatus(), /^Selected: lines [\d,]+ to [\d,]+, 2 in all$/);
  // Cancel brings back the listing before as it was left. The click is
  // the page's own, at a moment when the listing is known to run.
  const busyAtCancel = await page.evaluate(() => {
    const running = document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy');
    document.getElementById('cancel-listing').click();
    return running;
  });
  assert.equal(busyAtCancel, 'true', 'the listing ended before its first lines were tried');
  await page.waitForFunction(() => document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy') === 'false');
  assert.equal(await listingStatus(), 'Listing random-64m.bin cancelled: the listing of fx2lafw.bin is shown as before.');
  assert.equal(await regionEval((el) => el.getAttribute('aria-rowcount')), smallLines);
  assert.equal(await markedLine(), marked);
  assert.match(selectedBefore, /2 in all$/);
  assert.equal(await (await harness.control(page, 'Copy lines')).evaluate((el) => el.disabled), false);

  // Find counts as the lines come and ends with native vespin's count.
  const expected = await nativeMatchCount(huge, 'movx a,@dptr');
  await harness.chooseFile(page, 'Image file', huge);
  await firstScreen();
  await setField('Find', 'movx a,@dptr');
  await page.waitForFunction(() => /so far$/.test(document.getElementById('find-status').textContent), { polling: 10 });
  await page.waitForFunction((text) => document.getElementById('find-status').textContent.endsWith(` of ${text}`),
                             { timeout: 60000 }, expected.toLocaleString('en-US'));
  assert.equal(await busy(), 'false');
  assert.match(await listingStatus(), /^random-64m\.bin: [\d,]+ lines, [\d,]+ bytes$/);
  await setField('Find', '');

  // A listing of more than 1 GiB is let go when the next one takes its
  // place: two would not fit the tab's memory.
  const next = image('next-64m.bin');
  fs.copyFileSync(huge, next);
  await harness.chooseFile(page, 'Image file', next);
  await firstScreen('next-64m.bin');
  await page.evaluate(() => document.getElementById('cancel-listing').click());
  assert.equal(await listingStatus(),
               'Listing next-64m.bin cancelled: nothing is listed: the listing of random-64m.bin was let go to make room for it.');
  assert.equal(await regionEval((el) => el.getAttribute('aria-rowcount')), '0');
  fs.rmSync(huge);
  fs.rmSync(next);
});

test('a raw image larger than the page can list is refused before it is read', async () => {
  const big = image('too-large.bin');
  fs.closeSync(fs.openSync(big, 'w'));
  fs.truncateSync(big, (128 << 20) + 1);
  await harness.chooseFile(page, 'Image file', big);
  await page.waitForFunction(() => /is not listed/.test(document.getElementById('listing-status').textContent));
  assert.equal(await listingStatus(), 'too-large.bin is not listed: it holds 134,217,729 bytes, and the page lists ' +
               'raw images of at most 128 MiB. vespin on the command line lists it.');
  fs.rmSync(big);
});
