// Copying a whole listing from the page, in the browser that BROWSER names:
// the time from "Copy lines" to the end of the copy, the longest stop of
// the page's thread while the page makes the text, seen as the largest gap
// of a 10 ms timer, and the one stop of the browser's own copy command,
// which takes the text to the clipboard. bench/web_copy_memory.sh makes the
// image: 10 MiB of 00h, whose listing has 10,485,765 lines. A measurement,
// not a test: it prints the figures and exits 0, or 1 when the copy failed.
//
// Usage: BROWSER=firefox node copy_bench.js --page PAGE --image IMAGE [--runs N]
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const harness = require('./harness');

const option = (name, fallback) => harness.option(__filename, name, fallback);
const pagePath = path.resolve(option('page'));
const image = path.resolve(option('image'));
const runs = Number(option('runs', '3'));

async function copyOnce(browser) {
  const page = await browser.newPage();
  await page.goto(`file://${pagePath}`, { waitUntil: 'load' });
  await harness.whenListed(page, () => harness.chooseFile(page, 'Image file', image), 120000);
  await (await harness.control(page, 'Listing')).focus();
  await harness.press(page, 'a', 'Control');
  await page.evaluate(() => {
    window.copyBench = { start: 0, last: 0, gap: 0, copyEvent: 0, afterCopy: 0 };
    const bench = window.copyBench;
    document.getElementById('copy-lines').addEventListener('click', () => {
      bench.start = performance.now();
      bench.last = bench.start;
      bench.timer = setInterval(() => {
        const now = performance.now();
        bench.gap = Math.max(bench.gap, now - bench.last);
        bench.last = now;
      }, 10);
    }, { capture: true });
    // The text is made until the copy event; the browser's copy takes from
    // then until its command returns and the page's thread is free.
    document.addEventListener('copy', () => {
      bench.copyEvent = performance.now();
      bench.makingGap = Math.max(bench.gap, bench.copyEvent - bench.last);
      clearInterval(bench.timer);
      setTimeout(() => { bench.afterCopy = performance.now(); }, 0);
    }, { capture: true });
  });
  const lines = (await page.$eval('#listing-status', (el) => el.textContent)).match(/lines 1 to ([\d,]*\d)/)[1];
  await (await harness.control(page, 'Copy lines')).click();
  await page.waitForFunction(() => window.copyBench.afterCopy > 0, { timeout: 120000, polling: 50 });
  const bench = await page.evaluate(() => window.copyBench);
  const status = await page.$eval('#listing-status', (el) => el.textContent);
  await page.close();
  if (!status.startsWith(`Copied ${lines} lines`)) throw new Error(`the copy ended with: ${status}`);
  return { lines, ms: bench.afterCopy - bench.start, making: bench.makingGap, copy: bench.afterCopy - bench.copyEvent };
}

(async () => {
  const browser = await harness.launchBrowser();
  try {
    console.log(`browser: ${harness.browserName} ${await browser.version()}`);
    console.log(`machine: ${os.cpus().length} cores, ${(os.cpus()[0] || {}).model || 'unknown'}`);
    console.log(`image: ${path.basename(image)}, ${fs.statSync(image).size} bytes; ${runs} runs`);
    const times = [];
    const making = [];
    const copies = [];
    for (let run = 0; run < runs; ++run) {
      const result = await copyOnce(browser);
      times.push(result.ms);
      making.push(result.making);
      copies.push(result.copy);
      console.log(`run ${run + 1}: ${result.lines} lines copied in ${result.ms.toFixed(0)} ms; longest stop while ` +
                  `the text is made ${result.making.toFixed(0)} ms; the browser's copy ${result.copy.toFixed(0)} ms`);
    }
    console.log(`median time from the click to the end of the copy: ${harness.median(times).toFixed(0)} ms`);
    console.log(`longest stop of the page's thread while the text is made: ${Math.max(...making).toFixed(0)} ms ` +
                '(goal: about 100)');
    console.log(`the browser's own copy, one stop: ${Math.min(...copies).toFixed(0)} to ${Math.max(...copies).toFixed(0)} ms`);
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
