// The page's memory, in the browser that BROWSER names: the proportional
// set size (Pss) of all the browser's processes, read from /proc every
// 25 ms, over the page's own before each step. Three steps, each in a
// fresh browser: a raw image listed whole, and again in the place of the
// first; the same image with Cancel pressed part way, and the memory 5 and
// 10 s later; and an Intel HEX file of one-byte records against the raw
// listing of its image. bench/web_copy_memory.sh makes the images with
// bench/make_image. A measurement, not a test: it prints the figures and
// exits 0, or 1 when a step failed.
//
// Usage: BROWSER=firefox node memory_bench.js --page PAGE --image IMAGE --hex-image HEX_IMAGE [--cancel-after MS]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const harness = require('./harness');
const { record } = require('./hex_records');

const option = (name, fallback) => harness.option(__filename, name, fallback);
const pagePath = path.resolve(option('page'));
const image = path.resolve(option('image'));
const hexImage = path.resolve(option('hex-image'));
const cancelAfter = Number(option('cancel-after', '1000'));
const mb = (kib) => `${(kib / 1024).toFixed(0)} MB`;

// The Pss of process `root` and of all that descend from it, in KiB.
function treePss(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // the process has ended
    }
  }
  let total = 0;
  for (const pending = [root]; pending.length > 0;) {
    const pid = pending.pop();
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1');
      total += Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
    } catch {
      // the process has ended
    }
    pending.push(...(children.get(pid) || []));
  }
  return total;
}

// Samples the browser's Pss until stop(), which gives the largest.
function sampler(browser) {
  const pid = browser.process().pid;
  let peak = treePss(pid);
  const timer = setInterval(() => { peak = Math.max(peak, treePss(pid)); }, 25);
  return () => {
    clearInterval(timer);
    return Math.max(peak, treePss(pid));
  };
}

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A fresh browser with the page open and settled: its Pss, and `step`'s
// figures, in KiB over it.
async function inFreshPage(step) {
  const browser = await harness.launchBrowser();
  try {
    const page = await harness.openPage(browser, `file://${pagePath}`);
    await settle(1500);
    const base = treePss(browser.process().pid);
    const figures = await step(browser, page);
    return Object.fromEntries(Object.entries(figures).map(([name, kib]) => [name, kib - base]));
  } finally {
    await browser.close();
  }
}

async function listed(browser, page, file) {
  const stop = sampler(browser);
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', file), 120000);
  const status = await page.$eval('#listing-status', (el) => el.textContent);
  if (!/: [\d,]+ lines, /.test(status)) throw new Error(`the listing of ${path.basename(file)} ended with: ${status}`);
  return { peak: stop(), held: treePss(browser.process().pid) };
}

// Intel HEX of `bytes` in one-byte records, with an extended linear
// address record at each 64 KiB.
function oneByteRecords(bytes) {
  const lines = [];
  for (let at = 0; at < bytes.length; ++at) {
    if ((at & 0xffff) === 0) lines.push(record(4, 0, [at >>> 24, (at >>> 16) & 0xff]));
    lines.push(record(0, at & 0xffff, [bytes[at]]));
  }
  lines.push(record(1, 0));
  return `${lines.join('\n')}\n`;
}

(async () => {
  const size = fs.statSync(image).size;
  console.log(`browser: ${harness.browserName}`);
  console.log(`machine: ${os.cpus().length} cores, ${(os.cpus()[0] || {}).model || 'unknown'}, ` +
              `${(os.totalmem() / 2 ** 30).toFixed(0)} GiB`);
  console.log(`memory: Pss of all the browser's processes, over the page's own before each step`);

  const whole = await inFreshPage(async (browser, page) => {
    const first = await listed(browser, page, image);
    const again = await listed(browser, page, image);
    await settle(5000);
    return { ...first, againPeak: again.peak, againHeld: treePss(browser.process().pid) };
  });
  console.log(`${path.basename(image)} (${size} bytes) listed: peak ${mb(whole.peak)}, held ${mb(whole.held)}, ` +
              `${((whole.held * 1024) / size).toFixed(1)} bytes per image byte; listed again in its place: ` +
              `peak ${mb(whole.againPeak)}, held 5 s later ${mb(whole.againHeld)}`);

  const cancelled = await inFreshPage(async (browser, page) => {
    const stop = sampler(browser);
    await harness.chooseFile(page, 'Image file', image);
    await settle(cancelAfter);
    const running = await page.evaluate(() => {
      const busy = document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy');
      document.getElementById('cancel-listing').click();
      return busy === 'true';
    });
    if (!running) throw new Error(`the listing ended within ${cancelAfter} ms: give a shorter --cancel-after`);
    const peak = stop();
    const after = [];
    for (let second = 1; second <= 10; ++second) {
      await settle(1000);
      after.push(treePss(browser.process().pid));
    }
    return { peak, after5: after[4], after10: after[9] };
  });
  console.log(`${path.basename(image)} cancelled after ${cancelAfter} ms: peak ${mb(cancelled.peak)}, ` +
              `5 s after Cancel ${mb(cancelled.after5)}, 10 s after ${mb(cancelled.after10)}`);

  const hexBytes = fs.readFileSync(hexImage);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-memory-'));
  try {
    const hexFile = path.join(work, `${path.basename(hexImage, path.extname(hexImage))}.hex`);
    fs.writeFileSync(hexFile, oneByteRecords(hexBytes));
    const hexSize = fs.statSync(hexFile).size;
    const raw = await inFreshPage((browser, page) => listed(browser, page, hexImage));
    const hex = await inFreshPage((browser, page) => listed(browser, page, hexFile));
    console.log(`${path.basename(hexImage)} (${hexBytes.length} bytes) listed raw: peak ${mb(raw.peak)}; ` +
                `as Intel HEX of one-byte records (${hexSize} bytes): peak ${mb(hex.peak)}, ` +
                `${mb(hex.peak - raw.peak)} more, ${((hex.peak - raw.peak) / (hexSize / 1024)).toFixed(2)} times the file`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
