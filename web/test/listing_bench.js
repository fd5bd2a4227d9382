// Listing speed of the page against native vespin on one image, the two
// timed in turn in one run, in the browser that BROWSER names (chromium or
// firefox); bench/web_listing.sh makes the image with bench/make_image, the
// generator of every benchmark. The page's time runs from choosing
// the file to the end of a listing that completed: the listing region's
// aria-busy="false" with the status giving the number of lines, which must
// be native vespin's; native vespin's from its start to its exit, output to
// /dev/null. The page's first lines are timed too: from choosing the file
// to the first rows in the listing region. A measurement, not a test: it prints the figures and exits 0,
// or 1 when a listing failed or its line count differs.
//
// Usage: BROWSER=firefox node listing_bench.js --page PAGE --vespin VESPIN --image IMAGE [--runs N]
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const harness = require('./harness');

const option = (name, fallback) => harness.option(__filename, name, fallback);

const pagePath = path.resolve(option('page'));
const vespin = path.resolve(option('vespin'));
const image = path.resolve(option('image'));
const runs = Number(option('runs', '5'));
let expectedLines = 0;

// The lines of native vespin's listing, each ending in a line feed,
// counted as it streams by: a listing of a large image is more than node
// holds at once.
function nativeLineCount() {
  return new Promise((resolve, reject) => {
    const child = spawn(vespin, [path.basename(image)], { cwd: path.dirname(image), stdio: ['ignore', 'pipe', 'inherit'] });
    let lines = 0;
    child.stdout.on('data', (part) => {
      for (let at = -1; (at = part.indexOf(10, at + 1)) >= 0;) ++lines;
    });
    child.on('error', reject);
    child.on('close', (status) => (status === 0 ? resolve(lines) : reject(new Error(`vespin exited with ${status}`))));
  });
}

function nativeTime(image) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(vespin, [path.basename(image)], { cwd: path.dirname(image), stdio: 'ignore' });
    child.on('error', reject);
    child.on('close', (status) => {
      if (status !== 0) reject(new Error(`vespin exited with ${status}`));
      resolve(Number(process.hrtime.bigint() - start) / 1e6);
    });
  });
}

// One listing in a freshly opened page, once the page has settled: the
// time and the largest gap of a timer on the page's thread meanwhile.
async function pageTime(browser, image) {
  const page = await browser.newPage();
  await page.goto(`file://${pagePath}`, { waitUntil: 'load' });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await page.evaluate(() => {
    const region = document.querySelector('[aria-label="Listing"]');
    window.benchmark = { start: 0, first: 0, end: 0, last: 0, gap: 0 };
    document.addEventListener('change', () => {
      window.benchmark.start = performance.now();
      window.benchmark.last = window.benchmark.start;
      window.benchmark.timer = setInterval(() => {
        const now = performance.now();
        window.benchmark.gap = Math.max(window.benchmark.gap, now - window.benchmark.last);
        window.benchmark.last = now;
      }, 10);
    }, { capture: true });
    // A listing that failed or was cancelled ends busy too, without a
    // count of lines.
    new MutationObserver(() => {
      if (window.benchmark.start && !window.benchmark.first && Number(region.getAttribute('aria-rowcount')) > 0)
        window.benchmark.first = performance.now();
      if (window.benchmark.start && !window.benchmark.end && region.getAttribute('aria-busy') === 'false') {
        window.benchmark.end = performance.now();
        clearInterval(window.benchmark.timer);
        const found = /: ([\d,]+) lines, /.exec(document.getElementById('listing-status').textContent);
        window.benchmark.lines = found ? Number(found[1].replace(/,/g, '')) : -1;
      }
    }).observe(region, { attributes: true, attributeFilter: ['aria-busy', 'aria-rowcount'] });
  });
  await harness.chooseFile(page, 'Image file', image);
  await page.waitForFunction(() => window.benchmark.end > 0, { timeout: 120000, polling: 50 });
  const { start, first, end, gap, lines } = await page.evaluate(() => window.benchmark);
  await page.close();
  if (lines !== expectedLines) throw new Error(`the page listed ${lines} lines, native vespin ${expectedLines}`);
  return { ms: end - start, firstMs: first - start, gap };
}

const { median } = harness;

(async () => {
  expectedLines = await nativeLineCount();
  const browser = await harness.launchBrowser();
  try {
    const cpu = (os.cpus()[0] || {}).model || 'unknown';
    console.log(`browser: ${harness.browserName} ${await browser.version()}`);
    console.log(`machine: ${os.cpus().length} cores, ${cpu}`);
    console.log(`page: ${fs.statSync(pagePath).size} bytes`);
    console.log(`image: ${path.basename(image)}, ${fs.statSync(image).size} bytes, ${expectedLines} listing lines; ` +
                `${runs} runs of each, in turn`);
    await pageTime(browser, image);  // a first run to settle the browser's caches
    const native = [];
    const web = [];
    const firstLines = [];
    let gap = 0;
    for (let run = 0; run < runs; ++run) {
      native.push(await nativeTime(image));
      const result = await pageTime(browser, image);
      web.push(result.ms);
      firstLines.push(result.firstMs);
      gap = Math.max(gap, result.gap);
      console.log(`run ${run + 1}: native ${native[run].toFixed(1)} ms, page ${result.ms.toFixed(1)} ms, first lines ` +
                  `${result.firstMs.toFixed(1)} ms, ` +
                  `largest timer gap ${result.gap.toFixed(1)} ms`);
    }
    const n = median(native);
    const w = median(web);
    console.log(`median native vespin: ${n.toFixed(1)} ms`);
    console.log(`median page:          ${w.toFixed(1)} ms`);
    console.log(`ratio page/native: ${(w / n).toFixed(2)} (goal: at most 4)`);
    console.log(`median page's first lines: ${median(firstLines).toFixed(1)} ms (goal: about 100)`);
    console.log(`largest timer gap on the page's thread: ${gap.toFixed(1)} ms`);
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
