// The page in headless Chromium, used through its controls as a person
// would, against the native tools on the same files.
//
// Settings (environment): PAGE, the built vespin-plovan.html; VESPIN and
// PLOVAN, the native tools; OUT_DIR, where the screenshot goes (default:
// beside the page); CHROMIUM, the browser (default: chromium on PATH).
'use strict';
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, afterEach, before, beforeEach, describe, test } = require('node:test');
const harness = require('./harness');

const pagePath = path.resolve(process.env.PAGE || '');
const vespin = path.resolve(process.env.VESPIN || '');
const plovan = path.resolve(process.env.PLOVAN || '');
const outDir = path.resolve(process.env.OUT_DIR || path.dirname(pagePath));
const sampleImage = path.join(__dirname, '..', '..', 'examples', 'blink.bin');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-web-test-'));
const images = path.join(work, 'images');
const downloads = path.join(work, 'downloads');

// Each opcode at the start of an instruction: its operands are 00h bytes,
// which decode as NOP where the opcode is shorter. The image ends inside a
// three-byte instruction.
function everyOpcodeImage() {
  const bytes = [];
  for (let op = 0; op < 256; ++op) bytes.push(op, 0x00, 0x00);
  for (let op = 0; op < 256; ++op) bytes.push(op, (op * 7) & 0xff, (op * 13 + 5) & 0xff);
  bytes.push(0x02, 0x12);
  return Buffer.from(bytes);
}

// A DOS MZ executable: a 512-byte header with `relocations` items declared
// and the page counts filled in, then `loadImage`.
function dosExecutable(loadImage, relocations = 0) {
  const header = Buffer.alloc(512);
  const size = header.length + loadImage.length;
  header.write('MZ', 0, 'latin1');
  header.writeUInt16LE(size % 512, 2);
  header.writeUInt16LE(Math.ceil(size / 512), 4);
  header.writeUInt16LE(relocations, 6);
  header.writeUInt16LE(header.length / 16, 8);
  return Buffer.concat([header, loadImage]);
}

// An option ROM: 55h AAh, a size byte, a little code and text, the 99h AAh
// marker at 600, then zeros with one stray byte that /T drops with a warning.
function optionRom(withMarker = true) {
  const image = Buffer.alloc(1000);
  Buffer.from([0x55, 0xaa, 0x00, 0x1e, 0x50, 0x0e, 0x1f, 0xcb]).copy(image, 0);
  image.write('Hello from the option ROM', 32, 'latin1');
  if (withMarker) Buffer.from([0x99, 0xaa]).copy(image, 600);
  image[700] = 0x12;
  return image;
}

// A file, the name it is chosen under, the ROM size field and the switches.
const conversions = [
  { label: 'no switches', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '8', switches: [] },
  { label: '/A', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '8', switches: ['/A'] },
  { label: '/T /S /C with the warning', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '8', switches: ['/T', '/S', '/C'] },
  { label: '/T /S /C /H', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '8', switches: ['/T', '/S', '/C', '/H'] },
  { label: 'mixed-case name, 12.5 KB, /H', file: 'Rom1.EXE', bytes: dosExecutable(optionRom()), size: '12.5', switches: ['/H'] },
  { label: 'name without .exe, 0.5 KB, /C', file: 'rom2.bin', bytes: dosExecutable(optionRom()), size: '0.5', switches: ['/C'] },
  { label: 'every switch, 32 KB', file: 'big.exe', bytes: dosExecutable(optionRom()), size: '32', switches: ['/A', '/T', '/S', '/C', '/H'] },
  { label: 'no header', file: 'short.exe', bytes: Buffer.from('MZ short'), size: '8', switches: [] },
  { label: 'relocation items', file: 'reloc.exe', bytes: dosExecutable(optionRom(), 1), size: '8', switches: [] },
  { label: 'bad size', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '33', switches: [] },
  { label: 'no marker', file: 'nomark.exe', bytes: dosExecutable(optionRom(false)), size: '8', switches: ['/T'] },
  { label: 'nothing after the header', file: 'empty.exe', bytes: dosExecutable(Buffer.alloc(0)), size: '8', switches: [] },
  { label: 'no ROM size: the usage text', file: 'optrom.exe', bytes: dosExecutable(optionRom()), size: '', switches: [] },
  // A file far larger than what plovan reads, which the page reads no
  // further than plovan does.
  { label: 'a 1 GiB file, read as far as plovan reads', file: 'large.exe', bytes: dosExecutable(optionRom()), size: '8',
    switches: ['/H'], fileSize: 1 << 30 },
];

// vespin NAME in the image's folder: the listing's bytes (small images).
function nativeListing(image) {
  const run = spawnSync(vespin, [path.basename(image)], { cwd: path.dirname(image), maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `native vespin failed on ${image}`);
  return run.stdout;
}

// vespin NAME for a large image: the listing's sha256 and its last line.
function nativeListingDigest(image) {
  return new Promise((resolve, reject) => {
    const child = spawn(vespin, [path.basename(image)], { cwd: path.dirname(image), stdio: ['ignore', 'pipe', 'inherit'] });
    const hash = crypto.createHash('sha256');
    let tail = Buffer.alloc(0);
    child.stdout.on('data', (part) => {
      hash.update(part);
      tail = Buffer.concat([tail, part]).subarray(-256);
    });
    child.on('error', reject);
    child.on('close', (status) => {
      if (status !== 0) reject(new Error(`native vespin exited with ${status}`));
      const lines = tail.toString('latin1').replace(/\r?\n$/, '').split('\n');
      resolve({ sha256: hash.digest('hex'), lastLine: lines[lines.length - 1].replace(/\r$/, '') });
    });
  });
}

// plovan as the page runs it: the file stored as NAME.EXE, NAME upper-cased.
function pageCommand(c) {
  const base = c.file.replace(/\.exe$/i, '');
  const stored = `${base.replace(/[a-z]/g, (ch) => ch.toUpperCase())}.EXE`;
  const args = [base, ...(c.size === '' ? [] : [c.size]), ...c.switches];
  return { stored, args };
}

function nativeConversion(c) {
  const dir = fs.mkdtempSync(path.join(work, 'plovan-'));
  const { stored, args } = pageCommand(c);
  fs.writeFileSync(path.join(dir, stored), c.bytes);
  if (c.fileSize) fs.truncateSync(path.join(dir, stored), c.fileSize);
  const run = spawnSync(plovan, args, { cwd: dir });
  const outputs = fs.readdirSync(dir).filter((name) => name !== stored)
    .map((name) => ({ name, bytes: fs.readFileSync(path.join(dir, name)) }));
  assert.ok(outputs.length <= 1, 'native plovan wrote more than one file');
  return { stdout: run.stdout.toString('latin1'), status: run.status, output: outputs[0] || null };
}

let browser;
let saved;

const openPage = (url) => harness.openPage(browser, url);

async function listThroughPage(page, image, timeout) {
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', image), timeout);
}

async function downloadListing(page) {
  const next = saved.nextDownload();
  await (await harness.control(page, 'Download listing')).click();
  return next;
}

// The text of the rows the listing region shows, and its element count.
async function listingView(page) {
  const region = await harness.control(page, 'Listing');
  return region.evaluate((el) => ({
    rows: Array.from(el.querySelectorAll('.row')).filter((r) => r.textContent !== '').map((r) => r.textContent),
    target: (el.querySelector('[aria-current="true"]') || {}).textContent || null,
    elements: el.querySelectorAll('*').length,
    busy: el.getAttribute('aria-busy'),
  }));
}

const { setField } = harness;

async function convertThroughPage(page, c) {
  const dir = fs.mkdtempSync(path.join(work, 'chosen-'));
  const file = path.join(dir, c.file);
  fs.writeFileSync(file, c.bytes);
  if (c.fileSize) fs.truncateSync(file, c.fileSize);
  await harness.chooseFile(page, 'Executable', file);
  await setField(page, 'ROM size', c.size);
  for (const name of ['/A', '/T', '/S', '/C', '/H']) {
    const box = await harness.control(page, name);
    if ((await box.evaluate((el) => el.checked)) !== c.switches.includes(name)) await box.click();
  }
  await (await harness.control(page, 'Convert')).click();
  const status = await page.waitForSelector('::-p-text(Exit status)', { timeout: 30000 });
  const statusText = await status.evaluate((el) => el.textContent);
  const stdout = await (await harness.control(page, 'Messages')).evaluate((el) => el.textContent);
  const download = await page.$('::-p-aria(Download output)');
  let output = null;
  if (download) {
    const next = saved.nextDownload();
    await download.click();
    const file = await next;
    output = { name: file.name, bytes: fs.readFileSync(file.path) };
  }
  return { statusText, stdout, output };
}

async function checkConversion(page, c) {
  const expected = nativeConversion(c);
  const got = await convertThroughPage(page, c);
  assert.equal(got.statusText, `Exit status ${expected.status}`);
  assert.equal(got.stdout, expected.stdout);
  if (expected.output === null) {
    assert.equal(got.output, null, 'the page offers a download where plovan wrote no file');
  } else {
    assert.ok(got.output, `no download, but plovan wrote ${expected.output.name}`);
    assert.equal(got.output.name, expected.output.name);
    assert.ok(got.output.bytes.equals(expected.output.bytes), `${expected.output.name} differs`);
  }
}

before(async () => {
  for (const [what, file] of [['page', pagePath], ['native vespin', vespin], ['native plovan', plovan]])
    assert.ok(fs.existsSync(file), `${what} not found at ${file}: set PAGE, VESPIN and PLOVAN`);
  fs.mkdirSync(images);
  fs.mkdirSync(downloads);
  fs.mkdirSync(outDir, { recursive: true });
  fs.copyFileSync(sampleImage, path.join(images, 'blink.bin'));
  fs.writeFileSync(path.join(images, 'every-opcode.bin'), everyOpcodeImage());
  fs.writeFileSync(path.join(images, 'empty.bin'), Buffer.alloc(0));
  fs.writeFileSync(path.join(images, 'random-16m.bin'), harness.pseudoRandomBytes(16 << 20, 8051));
  browser = await harness.launchBrowser({ downloadDir: downloads });
  saved = await harness.downloadsTo(browser, downloads);
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

test('the page is one file of at most 400 KiB that loads nothing else and runs only its own script', () => {
  const html = fs.readFileSync(pagePath, 'latin1');
  assert.ok(html.length <= 400 * 1024, `${html.length} bytes`);
  // Its one script that runs from the page is allowed by its hash, no other
  // inline script; no base address or form target may be set.
  const policy = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(html)[1];
  assert.match(policy, /script-src 'sha256-[A-Za-z0-9+/]{43}=' 'wasm-unsafe-eval' blob:;/);
  assert.doesNotMatch(policy, /unsafe-inline'[^;]*wasm/);
  assert.match(policy, /base-uri 'none'; form-action 'none'/);
  // The icon is an empty data: address, so that no browser asks for one.
  assert.doesNotMatch(html, /<(script|link|img|iframe)\b[^>]*\b(src|href)=(?!"data:)/i);
});

// Each test has a page of its own, so that none depends on what the one
// before it did or left; the page must have stayed in itself and raised
// nothing.
const closeChecked = (page) => harness.closePage(page, { stayedInPage: true });

describe('opened from file://', () => {
  let page;
  beforeEach(async () => { page = await openPage(`file://${pagePath}`); });
  afterEach(async () => {
    const used = page;
    page = null;
    await closeChecked(used);
  });

  for (const name of ['blink.bin', 'every-opcode.bin', 'empty.bin']) {
    test(`${name}: the listing downloads as native vespin's output`, async () => {
      const image = path.join(images, name);
      await listThroughPage(page, image);
      const file = await downloadListing(page);
      assert.equal(file.name, `${path.parse(name).name}.lst`);
      assert.ok(fs.readFileSync(file.path).equals(nativeListing(image)), 'the listing differs');
      const view = await listingView(page);
      assert.ok(view.elements < 200, `${view.elements} elements`);
      assert.match(view.rows[0], /^VESPIN -\tvespin-plovan project, version /);
    });
  }

  test('dropping an image on the disassembler lists it', async () => {
    const bytes = fs.readFileSync(path.join(images, 'every-opcode.bin'));
    await harness.whenListed(page, () => page.evaluate((data) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(data)], 'dropped.bin'));
      const section = document.querySelector('[aria-label="Listing"]').closest('section');
      section.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      section.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, [...bytes]));
    fs.copyFileSync(path.join(images, 'every-opcode.bin'), path.join(images, 'dropped.bin'));
    const file = await downloadListing(page);
    assert.equal(file.name, 'dropped.lst');
    assert.ok(fs.readFileSync(file.path).equals(nativeListing(path.join(images, 'dropped.bin'))));
  });

  test('Address scrolls to the line of an address, or the nearest before it', async () => {
    const image = path.join(images, 'blink.bin');
    await listThroughPage(page, image);
    const lines = nativeListing(image).toString('latin1').split('\n').map((l) => l.replace(/\r$/, ''));
    const lastLine = lines.filter((l) => /^[0-9a-f]{4}  /.test(l)).pop();
    for (const [typed, line] of [['0047', lines.find((l) => l.startsWith('0047  '))], ['004F', '004e  b40d07'],
                                 ['0002', '0000  020030'], ['ffff', lastLine]]) {
      await setField(page, 'Address', typed);
      const view = await listingView(page);
      assert.ok(view.target && view.target.startsWith(line), `${typed}: ${view.target}`);
      assert.ok(view.rows.includes(view.target), `${typed}: the line is not in view`);
    }
  });

  test('the switch sets and failures give native messages, statuses and files', async (t) => {
    for (const c of conversions) await t.test(c.label, () => checkConversion(page, c));
  });

  test('a screenshot of the page in use', async () => {
    // A copy in another folder: choosing the same file again changes nothing.
    const sample = path.join(images, 'shown', 'blink.bin');
    fs.mkdirSync(path.dirname(sample));
    fs.copyFileSync(sampleImage, sample);
    await listThroughPage(page, sample);
    // A found line, selected, so that the status names its bit.
    await setField(page, 'Find', 'cpl !90');
    await page.waitForFunction(() => document.getElementById('find-status').textContent === '1 of 1');
    const found = await page.waitForSelector('[aria-current="true"]');
    await harness.clickRow(page, (await found.evaluate((el) => el.textContent)).slice(0, 6));
    await page.waitForFunction(() => /!90 is T2 \(P1\.0\)/.test(document.getElementById('listing-status').textContent));
    await checkConversion(page, conversions[2]);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.screenshot({ path: path.join(outDir, 'browser-edition.png'), fullPage: true });
  });

  test('a 16 MiB image: same listing, small DOM, last line reachable, page responsive', async (t) => {
    const image = path.join(images, 'random-16m.bin');
    const expected = await nativeListingDigest(image);
    const largestGap = await harness.watchTimerGap(page);
    await listThroughPage(page, image, 120000);
    const gap = await largestGap();
    t.diagnostic(`largest timer gap during the 16 MiB listing: ${gap.toFixed(1)} ms`);
    assert.ok(gap < 250, `the page's thread stopped for ${gap.toFixed(1)} ms`);

    let view = await listingView(page);
    assert.ok(view.elements < 2000, `${view.elements} elements`);
    const region = await harness.control(page, 'Listing');
    await region.focus();
    await page.keyboard.press('End');
    view = await listingView(page);
    assert.equal(view.rows[view.rows.length - 1], expected.lastLine);

    // Dragging the scroll bar to the end shows it too.
    await region.evaluate((el) => { el.scrollTop = 0; });
    await region.evaluate((el) => { el.scrollTop = el.scrollHeight; });
    await page.waitForFunction((el, last) => Array.from(el.querySelectorAll('.row')).some((r) => r.textContent === last),
                               { timeout: 5000 }, region, expected.lastLine);

    await setField(page, 'Address', 'c000');
    view = await listingView(page);
    const found = view.target ? parseInt(view.target.slice(0, 4), 16) : -1;
    assert.ok(found >= 0xbffe && found <= 0xc000, `c000: ${view.target}`);

    const file = await downloadListing(page);
    assert.equal(await harness.sha256File(file.path), expected.sha256);
    fs.rmSync(file.path);
  });
});

describe('served from 127.0.0.1', () => {
  let server;
  let page;
  before(async () => { server = await harness.servePage(pagePath); });
  beforeEach(async () => { page = await openPage(server.url); });
  afterEach(async () => {
    const used = page;
    page = null;
    await closeChecked(used);
  });
  after(async () => { if (server) await server.stop(); });

  test('the sample listing downloads as native vespin\'s output', async () => {
    const image = path.join(images, 'blink.bin');
    await listThroughPage(page, image);
    const file = await downloadListing(page);
    assert.ok(fs.readFileSync(file.path).equals(nativeListing(image)));
  });

  test('a conversion gives the native file', () => checkConversion(page, conversions[3]));
});
