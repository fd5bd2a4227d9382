// What the browser tests and the benchmark share: the browser, a static
// server, downloads, controls found by their accessible names, fixtures.
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// Chromium from the CHROMIUM setting, else the first on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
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

// A headless browser with a fresh profile, removed by close().
async function launchBrowser() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('chromium is missing: install Debian package chromium or set CHROMIUM');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vespin-web-profile-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, args, userDataDir: profile });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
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

// Downloads go to `dir` under a generated name; nextDownload resolves with
// the name that the page gave and the path of the finished file.
async function downloadsTo(browser, dir) {
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true });
  return {
    nextDownload() {
      return new Promise((resolve, reject) => {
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
            resolve({ name, path: path.join(dir, guid) });
          } else if (event.state === 'canceled') {
            stop();
            reject(new Error(`download of ${name} canceled`));
          }
        };
        cdp.on('Browser.downloadWillBegin', begin);
        cdp.on('Browser.downloadProgress', progress);
      });
    },
  };
}

// The control with accessible name `name`, as an element handle.
async function control(page, name) {
  const handle = await page.$(`::-p-aria(${name})`);
  if (!handle) throw new Error(`no control named "${name}"`);
  return handle;
}

// Chooses `file` in the file input named `name`. The input is found in the
// accessibility tree, where it is a button of that name; puppeteer's name
// query does not reach it.
async function chooseFile(page, name, file) {
  const cdp = await page.createCDPSession();
  try {
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const node = nodes.find((n) => !n.ignored && n.role && n.role.value === 'button' &&
                                   n.name && n.name.value === name && n.backendDOMNodeId);
    if (!node) throw new Error(`no file input named "${name}"`);
    await cdp.send('DOM.setFileInputFiles', { files: [file], backendNodeId: node.backendDOMNodeId });
  } finally {
    await cdp.detach();
  }
}

// Runs `action` (choosing an image) and resolves when the listing region
// has gone busy and is no longer. A small listing may go through both
// states before a check could see the first, so an observer records them.
async function whenListed(page, action, timeout = 30000) {
  await page.evaluate(() => {
    const region = document.querySelector('[aria-label="Listing"]');
    window.listingSeen = { busy: false };
    new MutationObserver((records) => {
      for (const record of records) if (record.oldValue === 'true') window.listingSeen.busy = true;
    }).observe(region, { attributes: true, attributeFilter: ['aria-busy'], attributeOldValue: true });
  });
  await action();
  await page.waitForFunction(
    () => window.listingSeen.busy &&
          document.querySelector('[aria-label="Listing"]').getAttribute('aria-busy') === 'false',
    { timeout, polling: 10 });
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

module.exports = {
  findChromium, launchBrowser, servePage, downloadsTo, control, chooseFile, whenListed,
  sha256File, pseudoRandomBytes, watchTimerGap,
};
