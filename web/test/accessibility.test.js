// The page for people who use assistive technology or their own font
// settings: no axe-core violation after loading, after a listing and after
// a conversion; register and bit names and the selected lines exposed; rows
// that follow a larger font and never overlap.
//
// Settings (environment): BROWSER, PAGE and VESPIN as for browser.test.js.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const harness = require('./harness');

const pagePath = path.resolve(process.env.PAGE || '');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-web-accessibility-'));

let browser;

const openPage = (target = browser) => harness.openPage(target, `file://${pagePath}`);

// axe-core's violations of the page as it stands, each as its rule and the
// elements it names.
async function violations(page) {
  await page.evaluate(axeSource);
  const found = await page.evaluate(async () => (await window.axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
  return found;
}

before(async () => {
  assert.ok(fs.existsSync(pagePath), `page not found at ${pagePath}: set PAGE`);
  // MOV SBUF,A and CLR RI.
  fs.writeFileSync(path.join(work, 'named.bin'), Buffer.from([0xf5, 0x99, 0xc2, 0x98, 0x00]));
  const exe = Buffer.alloc(1024, 0x90);
  exe.write('MZ', 0, 'latin1');
  exe.writeUInt16LE(2, 4);
  exe.writeUInt16LE(32, 8);
  fs.writeFileSync(path.join(work, 'optrom.exe'), exe);
  browser = await harness.launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Each test opens a page of its own and closes it, passed or failed.
async function withPage(target, use) {
  const page = await openPage(target);
  try {
    await use(page);
  } finally {
    await harness.within(60000, 'closing the page', page.close());
  }
}

test('no axe-core violation after loading, after a listing and after a conversion', () => withPage(browser, async (page) => {
  assert.deepEqual(await violations(page), [], 'after loading');
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', path.join(work, 'named.bin')));
  await (await page.waitForSelector('.row[aria-rowindex="6"]')).click();
  assert.deepEqual(await violations(page), [], 'after a listing, a line selected');
  await harness.chooseFile(page, 'Executable', path.join(work, 'optrom.exe'));
  await (await harness.control(page, 'Convert')).click();
  await page.waitForSelector('::-p-text(Exit status)');
  assert.deepEqual(await violations(page), [], 'after a conversion');
}));

test('register and bit names and the selected lines reach assistive technology', () => withPage(browser, async (page) => {
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', path.join(work, 'named.bin')));
  const described = await page.$$eval('.row .register', (spans) => spans.map((s) => [s.textContent, s.getAttribute('aria-description')]));
  assert.deepEqual(described, [['[99]', 'SBUF'], ['!98', 'RI (SCON.0)']]);
  await (await page.waitForSelector('.row[aria-rowindex="6"]')).click();
  await page.keyboard.down('Shift');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.up('Shift');
  assert.deepEqual(await page.$$eval('[role="row"][aria-selected="true"]', (rows) => rows.map((r) => r.getAttribute('aria-rowindex'))),
                   ['6', '7']);
  assert.equal(await page.$eval('[aria-label="Listing"]', (el) => el.getAttribute('role')), 'grid');
}));

test('rows follow a larger font and never overlap', async () => {
  // The user's larger default and minimum font sizes: Firefox's own
  // settings; in Chromium the default size that its settings page sets.
  const large = harness.isFirefox
    ? await harness.launchBrowser({ prefs: { 'font.minimum-size.x-western': 26, 'font.size.monospace.x-western': 26 } })
    : browser;
  try {
    await withPage(large, (page) => largeFontRows(page));
  } finally {
    if (large !== browser) await large.close();
  }
});

// The listing of a page whose fonts are set larger: each row at least as
// high as its text, none over the next.
async function largeFontRows(page) {
  if (!harness.isFirefox) {
    const cdp = await page.createCDPSession();
    await cdp.send('Page.setFontSizes', { fontSizes: { standard: 26, fixed: 26 } });
    await cdp.detach();
  }
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', path.join(work, 'named.bin')));
  const rows = await page.$$eval('.row:not([hidden])', (all) => all.map((r) => {
    const box = r.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(r);
    const text = range.getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, textHeight: text.height };
  }));
  assert.ok(rows.length > 5);
  assert.ok(rows[0].textHeight >= 24, `text ${rows[0].textHeight} px high: the larger setting did not reach the listing`);
  for (let i = 0; i < rows.length; ++i) {
    assert.ok(rows[i].bottom - rows[i].top >= rows[i].textHeight - 0.5, `row ${i} is lower than its text`);
    if (i > 0) assert.ok(rows[i].top >= rows[i - 1].bottom - 0.5, `rows ${i - 1} and ${i} overlap`);
  }
}
