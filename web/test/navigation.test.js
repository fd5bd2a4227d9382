// Moving through a listing as a firmware engineer does, through the page's
// controls by their accessible names: the current line that Address, Find,
// links and clicks set and the arrows move, selections from it by keys and
// by dragging, Back after every jump, a jump into the last instruction, and
// lines beyond the first 64 KiB.
//
// Settings (environment): BROWSER, PAGE and VESPIN as for browser.test.js.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, afterEach, before, beforeEach, test } = require('node:test');
const harness = require('./harness');

const pagePath = path.resolve(process.env.PAGE || '');
const vespin = path.resolve(process.env.VESPIN || '');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-web-navigation-'));
const image = (name) => path.join(work, name);

// The lines of native vespin's listing of `file`, each with its line end.
function nativeLines(file) {
  const run = spawnSync(vespin, [path.basename(file)], { cwd: path.dirname(file), maxBuffer: 64 << 20 });
  assert.equal(run.status, 0, `native vespin failed on ${file}`);
  return run.stdout.toString('latin1').split(/(?<=\n)/);
}

let browser;
let page;

const status = () => page.$eval('#listing-status', (el) => el.textContent);
const currentLine = () => page.evaluate(() => (document.querySelector('[aria-current="true"]') || {}).textContent || null);

async function list(file) {
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', file));
}

const setField = (name, text) => harness.setField(page, name, text);
const press = (key, modifier) => harness.press(page, key, modifier);
const copyLines = async () => harness.copied(page, async () => (await harness.control(page, 'Copy lines')).click());
const row = (start) => harness.rowShowing(page, start);

before(async () => {
  assert.ok(fs.existsSync(pagePath), `page not found at ${pagePath}: set PAGE`);
  // NOPs: each line's address is its offset.
  fs.writeFileSync(image('nops.bin'), Buffer.alloc(0x400));
  // ACALL 0805 at 0802, and the image's last instruction, LCALL, at 0804.
  fs.writeFileSync(image('last.bin'), Buffer.concat([Buffer.alloc(0x802), Buffer.from([0x11, 0x05, 0x12, 0x00, 0x00])]));
  // LJMP at 000f, so that 0010 lies inside it.
  fs.writeFileSync(image('inside.bin'), Buffer.concat([Buffer.alloc(0x0f), Buffer.from([0x02, 0x12, 0x34, 0x00])]));
  // Two passes over the address space.
  fs.writeFileSync(image('twice.bin'), Buffer.alloc(0x20000));
  browser = await harness.launchBrowser();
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

test('the keyboard and the pointer select from the current line', async () => {
  await list(image('nops.bin'));
  const native = nativeLines(image('nops.bin'));
  const at = (address) => native.findIndex((l) => l.startsWith(`${address}  `));
  const lines = (from, to) => native.slice(at(from), at(to) + 1).join('');

  // Address makes 0200 the current line; Shift+Down selects from there.
  await setField('Address', '0200');
  assert.match(await currentLine(), /^0200  /);
  await (await harness.control(page, 'Listing')).focus();
  await press('ArrowDown', 'Shift');
  await press('ArrowDown', 'Shift');
  assert.equal(await copyLines(), lines('0200', '0202'));

  // Down moves the current line only; Shift+Up then starts a selection of
  // its own there.
  await (await harness.control(page, 'Listing')).focus();
  await press('ArrowDown');
  assert.match(await currentLine(), /^0203  /);
  await press('ArrowUp', 'Shift');
  assert.equal(await copyLines(), lines('0202', '0203'));
  assert.deepEqual(await page.$$eval('[aria-selected="true"]', (rows) => rows.map((r) => r.textContent.slice(0, 4))),
                   ['0202', '0203']);

  // Escape clears the selection, and the status no longer names it.
  await (await harness.control(page, 'Listing')).focus();
  await press('ArrowDown', 'Shift');
  assert.match(await status(), /^Selected: /);
  await press('Escape');
  assert.ok(await (await harness.control(page, 'Copy lines')).evaluate((el) => el.disabled));
  assert.equal(await status(), 'No lines selected');

  // The grid names the current row for a screen reader as the keys move it.
  await press('ArrowDown');
  const active = await page.$eval('[aria-label="Listing"]', (grid) => {
    const row = document.getElementById(grid.getAttribute('aria-activedescendant'));
    return row ? row.textContent : null;
  });
  assert.equal(active, await currentLine());
  assert.match(active, /^0204  /);

  // Dragging over rows selects the lines passed over.
  const box = async (start) => (await row(start)).boundingBox();
  const from = await box('0204  ');
  const to = await box('0206  ');
  await page.mouse.move(from.x + 40, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x + 40, to.y + to.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.equal(await copyLines(), lines('0204', '0206'));
  assert.match(await currentLine(), /^0206  /);
});

test('Back returns from every jump, also with Alt+Left in the field that made it', async () => {
  await list(image('nops.bin'));
  await setField('Address', '0200');
  assert.match(await currentLine(), /^0200  /);
  await setField('Find', '0100  00');
  await page.waitForFunction(() => document.getElementById('find-status').textContent === '1 of 1');
  assert.match(await currentLine(), /^0100  /);
  await press('ArrowLeft', 'Alt');
  assert.match(await currentLine(), /^0200  /);
  await (await harness.control(page, 'Address')).focus();
  await press('ArrowLeft', 'Alt');
  assert.equal(await currentLine(), null);
  assert.ok(await (await harness.control(page, 'Back')).evaluate((el) => el.disabled));
});

test('one Back per jump the user means: Address typed and Enter, a word typed into Find', async () => {
  await list(image('nops.bin'));
  await setField('Address', '0200');
  assert.match(await currentLine(), /^0200  /);
  // The fourth digit jumps; Enter on the same address is no second jump.
  await setField('Address', '0040');
  await press('Enter');
  assert.match(await currentLine(), /^0040  /);
  // Each keystroke of Find goes to its first match; one Back undoes them all.
  await setField('Find', '0100  00');
  await page.waitForFunction(() => document.getElementById('find-status').textContent === '1 of 1');
  assert.match(await currentLine(), /^0100  /);
  await (await harness.control(page, 'Back')).click();
  assert.match(await currentLine(), /^0040  /);
  await (await harness.control(page, 'Back')).click();
  assert.match(await currentLine(), /^0200  /);
  await (await harness.control(page, 'Back')).click();
  assert.ok(await (await harness.control(page, 'Back')).evaluate((el) => el.disabled));
});

test('a target inside the last instruction, and an address inside an instruction, say so', async () => {
  await list(image('last.bin'));
  await setField('Address', '0802');
  await harness.clickRow(page, '0802  ', { link: true });
  assert.match(await status(), /0805 has no line of its own: it lies inside the instruction at 0804/);
  assert.match(await currentLine(), /^0804  /);

  await list(image('inside.bin'));
  await setField('Address', '0010');
  assert.match(await status(), /0010 lies inside the instruction at 000f/);
  assert.match(await currentLine(), /^000f  /);
});

test('Line reaches any line, beyond the first 64 KiB too', async () => {
  await list(image('twice.bin'));
  const native = nativeLines(image('twice.bin'));
  const number = native.findIndex((l) => l.startsWith('1170  ')) + 65536 + 1;
  await setField('Line', `${number}`);
  await page.keyboard.press('Enter');
  assert.equal(await currentLine(), native[number - 1].replace(/\r?\n$/, ''));
  assert.match(await status(), new RegExp(`Line ${number.toLocaleString('en-US')} of `));
  await press('ArrowLeft', 'Alt');
  assert.equal(await currentLine(), null);
});

test('past the scale of a long listing, Tab walks the links in sight and a finger moves the listing its own distance', async () => {
  // 4 MiB of pseudo-random code: over two million lines, more than the
  // scroll range holds at a row's height.
  fs.writeFileSync(image('long.bin'), harness.pseudoRandomBytes(4 << 20, 8051));
  await list(image('long.bin'));
  await setField('Line', '100000');
  await page.keyboard.press('Enter');
  const marked = await currentLine();
  const view = () => page.$eval('[aria-label="Listing"]', (grid) => {
    const top = grid.getBoundingClientRect().top + grid.clientTop;
    const rows = Array.from(grid.querySelectorAll('.row:not([hidden])')).map((row) => {
      const rect = row.getBoundingClientRect();
      return { line: Number(row.getAttribute('aria-rowindex')),
               whole: rect.top >= top - 0.5 && rect.bottom <= top + grid.clientHeight + 0.5,
               links: row.querySelectorAll('a.jump').length };
    });
    const first = rows.find((row) => row.whole);
    return { first: first.line, links: rows.filter((row) => row.whole).reduce((sum, row) => sum + row.links, 0),
             height: grid.querySelector('.row').getBoundingClientRect().height };
  });
  const before = await view();
  assert.ok(before.links >= 3, `only ${before.links} links in sight`);

  // Each Tab focuses the next link in sight without moving the listing;
  // past the last, the focus leaves it for the next control.
  await (await harness.control(page, 'Listing')).focus();
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return el.matches('a.jump') ? `link ${el.textContent} of line ${el.closest('.row').getAttribute('aria-rowindex')}` : el.id;
  });
  const seen = [];
  for (let k = 0; k < before.links; ++k) {
    await press('Tab');
    seen.push(await focused());
    assert.match(seen.at(-1), /^link /, `Tab ${k + 1} of ${before.links}`);
    assert.equal((await view()).first, before.first, `Tab ${k + 1} moved the listing`);
  }
  assert.equal(new Set(seen).size, before.links, `a link was focused twice: ${seen.join(', ')}`);
  await press('Tab');
  assert.equal(await focused(), 'exe-file');
  assert.equal((await view()).first, before.first);
  assert.equal(await currentLine(), marked);
  // Shift+Tab comes back to the grid, and goes back from link to link.
  await press('Tab', 'Shift');
  assert.equal(await focused(), 'listing');
  await press('Tab');
  await press('Tab');
  await press('Tab', 'Shift');
  assert.equal(await focused(), seen[0]);
  await press('Tab', 'Shift');
  assert.equal(await focused(), 'listing');

  // A finger that moves 10 rows' height up moves the listing 10 lines on.
  const grid = await (await harness.control(page, 'Listing')).boundingBox();
  const x = grid.x + grid.width / 2;
  const y = grid.y + grid.height - 20;
  const distance = 10 * before.height;
  await page.touchscreen.touchStart(x, y);
  for (let step = 1; step <= 10; ++step) await page.touchscreen.touchMove(x, y - (distance * step) / 10);
  const panned = await view();
  await page.touchscreen.touchEnd();
  assert.ok(Math.abs(panned.first - before.first - 10) <= 1,
            `a pan of 10 rows moved the listing from line ${before.first} to ${panned.first}`);
  fs.rmSync(image('long.bin'));
});
