// What the browser tests and the benchmark share: the browser (Chromium or
// Firefox), step time limits, a static server, downloads, controls found by
// their accessible names, fixtures.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The browser that the tests drive, from the BROWSER setting: chromium
// (default) or firefox, both through the same puppeteer-core, Firefox over
// WebDriver BiDi.
const browserName = process.env.BROWSER || 'chromium';
if (!['chromium', 'firefox'].includes(browserName)) throw new Error(`BROWSER is chromium or firefox, not ${browserName}`);
const isFirefox = browserName === 'firefox';

// The browser's program from the CHROMIUM or FIREFOX setting, else the
// first on PATH.
function findBrowser() {
  const setting = process.env[isFirefox ? 'FIREFOX' : 'CHROMIUM'];
  if (setting) return setting;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of isFirefox ? ['firefox-esr', 'firefox'] : ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// How long one command to the browser may take before it fails, naming the
// command, instead of hanging the run.
const commandTimeout = 60000;

// Fails with a message that names `step` when `promise` takes longer than
// `ms`: a browser session that hangs fails its test, never the run.
async function within(ms, step, promise) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${step}: no answer within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// A headless browser with a fresh profile, removed by close(). Firefox
// saves downloads into `downloadDir`, which it must know from the start,
// and takes `prefs` as the user's settings.
async function launchBrowser({ downloadDir, prefs = {} } = {}) {
  const executablePath = findBrowser();
  if (!executablePath) {
    throw new Error(isFirefox ? 'firefox is missing: install Debian package firefox-esr or set FIREFOX'
      : 'chromium is missing: install Debian package chromium or set CHROMIUM');
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `vespin-web-${browserName}-`));
  let options;
  if (isFirefox) {
    options = {
      browser: 'firefox',
      extraPrefsFirefox: {
        'browser.download.dir': downloadDir || profile,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        ...prefs,
      },
    };
  } else {
    const args = [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ];
    // Chromium's sandbox refuses to start as root.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    options = { args };
  }
  const browser = await within(commandTimeout, `starting ${browserName}`, puppeteer.launch({
    executablePath, headless: true, userDataDir: profile, protocolTimeout: commandTimeout, ...options,
  }));
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await within(commandTimeout, `closing ${browserName}`, close()).catch(() => browser.process()?.kill('SIGKILL'));
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A static server on 127.0.0.1 for the one page, at "/": a process of its
// own (static_server.js), stopped by its pid.
async function servePage(pagePath) {
  const child = spawn(process.execPath, [path.join(__dirname, 'static_server.js'), pagePath],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(Number(text.trim()));
    });
    child.on('exit', (code) => reject(new Error(`the static server ended with status ${code}`)));
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    stop: () => new Promise((resolve) => {
      child.once('exit', resolve);
      process.kill(child.pid);
    }),
  };
}

// Downloads go to `dir`; nextDownload resolves with the name that the page
// gave and the path of the finished file, which is moved out of `dir` to a
// name of its own, so that the next download of that name keeps it.
// Chromium reports downloads over CDP; Firefox, which saves into the folder
// set at launch, is watched until its file is whole.
async function downloadsTo(browser, dir) {
  let kept = 0;
  const keep = (file, name) => {
    const target = path.join(dir, `kept-${kept + 1}`);
    fs.renameSync(file, target);
    ++kept;
    return { name, path: target };
  };
  if (isFirefox) {
    // Firefox writes a download under a name of its own, and a .part file,
    // and then renames it: a file is taken once no .part is left and the
    // folder has held the same names and sizes for 200 ms, and a file
    // renamed meanwhile is looked for again.
    const seen = () => fs.readdirSync(dir).filter((n) => !n.startsWith('kept-')).sort()
      .map((n) => { try { return `${n} ${fs.statSync(path.join(dir, n)).size}`; } catch { return `${n} gone`; } })
      .join('|');
    return {
      nextDownload() {
        let poll;
        return within(commandTimeout, 'waiting for a download', new Promise((resolve, reject) => {
          let last = '';
          let still = 0;
          poll = setInterval(() => {
            const now = seen();
            still = now === last ? still + 1 : 0;
            last = now;
            const names = fs.readdirSync(dir).filter((n) => !n.startsWith('kept-') && !n.endsWith('.part'));
            if (still < 4 || names.length === 0 || now.includes('.part ')) return;
            try {
              resolve(keep(path.join(dir, names[0]), names[0]));
            } catch (error) {
              if (error.code !== 'ENOENT') reject(error);
            }
          }, 50);
        })).finally(() => clearInterval(poll));
      },
    };
  }
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  return {
    nextDownload() {
      return within(commandTimeout, 'waiting for a download', new Promise((resolve, reject) => {
        let guid = null;
        let name = null;
        const stop = () => {
          cdp.off('Browser.downloadWillBegin', begin);
          cdp.off('Browser.downloadProgress', progress);
        };
        const begin = (event) => {
          if (guid) return;
          guid = event.guid;
          name = event.suggestedFilename;
        };
        const progress = (event) => {
          if (event.guid !== guid) return;
          if (event.state === 'completed') {
            stop();
            resolve(keep(path.join(dir, guid), name));
          } else if (event.state === 'canceled') {
            stop();
            reject(new Error(`download of ${name} canceled`));
          }
        };
        cdp.on('Browser.downloadWillBegin', begin);
        cdp.on('Browser.downloadProgress', progress);
      }));
    },
  };
}

// The control with accessible name `name`, as an element handle. Firefox
// also gives a control's <label>, whose text is that name: the control is
// the other element.
async function control(page, name) {
  const handles = await within(commandTimeout, `finding the control "${name}"`, page.$$(`::-p-aria(${name})`));
  for (const handle of handles) if (await handle.evaluate((el) => el.tagName !== 'LABEL')) return handle;
  throw new Error(`no control named "${name}"`);
}

// Chooses `file` in the file input named `name`, found by its label, as a
// user's click does: the page's own handler empties the input first, so that
// choosing a file of the same name again is a change.
async function chooseFile(page, name, file) {
  const input = await page.evaluateHandle((label) => Array.from(document.querySelectorAll('input[type="file"]'))
    .find((i) => Array.from(i.labels).some((l) => l.textContent.trim() === label)) || null, name);
  if (await input.evaluate((el) => el === null)) throw new Error(`no file input named "${name}"`);
  await input.evaluate((el) => { el.value = ''; });
  await within(commandTimeout, `choosing ${file} in "${name}"`, input.uploadFile(file));
}

// Runs `action` (choosing an image) and resolves when the listing region
// has gone busy and is no longer, and the source that the page then asks
// for has come: it shows the memory map, which moves what lies below, so
// that a click meant for a control there could land elsewhere. A small
// listing may go through both states before a check could see the first,
// so an observer records them. Where nothing is listed, no source comes.
async function whenListed(page, action, timeout = 30000) {
  await page.evaluate(() => {
    const region = document.querySelector('[aria-label="Listing"]');
    const source = document.getElementById('download-source');
    window.listingSeen = { busy: false, sourceAsked: false };
    new MutationObserver((records) => {
      for (const record of records) if (record.oldValue === 'true') window.listingSeen.busy = true;
    }).observe(region, { attributes: true, attributeFilter: ['aria-busy'], attributeOldValue: true });
    new MutationObserver(() => { if (source.disabled) window.listingSeen.sourceAsked = true; })
      .observe(source, { attributes: true, attributeFilter: ['disabled'] });
  });
  await action();
  await page.waitForFunction(() => {
    const region = document.querySelector('[aria-label="Listing"]');
    return window.listingSeen.busy && region.getAttribute('aria-busy') === 'false' &&
           (!window.listingSeen.sourceAsked || !document.getElementById('download-source').disabled ||
            region.getAttribute('aria-rowcount') === '0');
  }, { timeout, polling: 10 });
}

// A page of `url` in `browser`, 1000 × 900 px, that records its errors
// (page.errors) and every request it makes, all of which must stay in the
// page (page.requestsOutsidePage()).
async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  const requests = [];
  page.errors = [];
  page.on('request', (request) => requests.push(request.url()));
  page.on('pageerror', (error) => page.errors.push(error.message));
  await within(commandTimeout, `opening ${url}`, page.goto(url, { waitUntil: 'load' }));
  page.requestsOutsidePage = () => requests.filter((u) => u !== url && !u.startsWith('blob:') && !u.startsWith('data:'));
  return page;
}

// Closes a test's own page, passed or failed, once it is known to have
// raised nothing and, with `stayedInPage`, to have asked for nothing
// outside itself. Nothing when `page` is null.
async function closePage(page, { stayedInPage = false } = {}) {
  if (!page) return;
  try {
    if (stayedInPage) assert.deepEqual(page.requestsOutsidePage(), []);
    assert.deepEqual(page.errors, []);
  } finally {
    await within(commandTimeout, 'closing the page', page.close());
  }
}

// Types `text` into the field named `name` in place of what it holds.
async function setField(page, name, text) {
  const field = await control(page, name);
  await field.click({ count: 3 });
  await page.keyboard.press('Backspace');
  if (text !== '') await field.type(text);
}

// Presses `key`, with `modifier` held when one is given.
async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

// What the page puts on the clipboard for the copy that `action` makes;
// null when no copy takes place.
async function copied(page, action) {
  await page.evaluate(() => {
    window.copiedText = null;
    window.addEventListener('copy', (event) => { window.copiedText = event.clipboardData.getData('text/plain'); }, { once: true });
  });
  await action();
  return page.evaluate(() => window.copiedText);
}

// Resolves once the listing has stopped moving: its scroll position and
// the lines its rows show are the same over three animation frames in a
// row. Rows are refilled a frame after a scroll, so a row found before then
// may show another line by the time it is clicked.
async function settled(page) {
  await within(commandTimeout, 'waiting for the listing to settle', page.evaluate(() => new Promise((resolve) => {
    const state = () => {
      const grid = document.querySelector('[aria-label="Listing"]');
      if (!grid) return '';
      return `${grid.scrollTop} ${Array.from(grid.querySelectorAll('.row')).map((r) => r.textContent.slice(0, 6)).join('|')}`;
    };
    let last = state();
    let calm = 0;
    const step = () => {
      const now = state();
      calm = now === last ? calm + 1 : 0;
      last = now;
      if (calm >= 3) resolve(); else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  })));
}

// The listing's row element that shows the line starting with `start`,
// once the listing has settled.
async function rowShowing(page, start) {
  await settled(page);
  const handle = await page.evaluateHandle((text) => Array.from(document.querySelectorAll('.row'))
    .find((r) => r.textContent.startsWith(text)) || null, start);
  if (await handle.evaluate((el) => el === null)) throw new Error(`no row shows ${start}`);
  return handle;
}

// Clicks, with the pointer, the row that shows the line starting with
// `start`, or its jump link when `link` is set. The row is brought wholly
// into sight first, and the point clicked is checked to show that row once
// the listing has settled, so that the click never lands on a line that
// moved under it.
async function clickRow(page, start, { link = false } = {}) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    await settled(page);
    const point = await page.evaluate((text, wantLink) => {
      const grid = document.querySelector('[aria-label="Listing"]');
      const row = Array.from(grid.querySelectorAll('.row')).find((r) => r.textContent.startsWith(text));
      if (!row) return { error: `no row shows ${text}` };
      const target = wantLink ? row.querySelector('a') : row;
      if (!target) return { error: `the row of ${text} has no link` };
      const view = grid.getBoundingClientRect();
      const top = view.top + grid.clientTop;
      const box = target.getBoundingClientRect();
      if (box.top < top || box.bottom > top + grid.clientHeight) {
        grid.scrollTop += box.top < top ? box.top - top : box.bottom - (top + grid.clientHeight);
        return { moved: true };
      }
      const x = box.left + Math.min(box.width / 2, 40);
      const y = box.top + box.height / 2;
      const hit = document.elementFromPoint(x, y);
      if (!hit || !(wantLink ? hit.closest('a') === target : row.contains(hit))) return { moved: true };
      return { x, y };
    }, start, link);
    if (point.error) throw new Error(point.error);
    if (point.moved) continue;
    await page.mouse.click(point.x, point.y);
    return;
  }
  throw new Error(`the row of ${start} did not hold still to be clicked`);
}

async function sha256File(file) {
  const hash = crypto.createHash('sha256');
  for await (const part of fs.createReadStream(file)) hash.update(part);
  return hash.digest('hex');
}

// Pseudo-random bytes from a fixed seed (xorshift32).
function pseudoRandomBytes(length, seed) {
  const bytes = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; ++i) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

// Starts a 10 ms timer on the page's own thread; the promise that the
// returned function gives is the timer's largest gap since, in ms, which
// shows how long the page stopped answering meanwhile.
async function watchTimerGap(page) {
  await page.evaluate(() => {
    window.timerGap = { last: performance.now(), largest: 0 };
    window.gapTimer = setInterval(() => {
      const now = performance.now();
      window.timerGap.largest = Math.max(window.timerGap.largest, now - window.timerGap.last);
      window.timerGap.last = now;
    }, 10);
  });
  return () => page.evaluate(() => { clearInterval(window.gapTimer); return window.timerGap.largest; });
}

// A benchmark's --NAME value, or `fallback`; without either it stops,
// pointing to the usage at the top of `script`.
function option(script, name, fallback) {
  const at = process.argv.lastIndexOf(`--${name}`);
  if (at >= 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback === undefined) {
    console.error(`missing --${name} (see the usage at the top of ${path.basename(script)})`);
    process.exit(2);
  }
  return fallback;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

module.exports = {
  option, median,
  browserName, isFirefox, findBrowser, within, launchBrowser, servePage, downloadsTo, control, chooseFile, whenListed,
  openPage, closePage, setField, press, copied, settled, rowShowing, clickRow, sha256File, pseudoRandomBytes, watchTimerGap,
};
