// The listed image as source: vespin-source, run in a tool worker of its
// own, gives as31 source and a map of the image. "Download source" saves
// what vespin-source NAME writes; "Show source" shows it with each label as
// a link and each use in its cross references as a link back; the memory
// map shows code, data, text and fill along the image, and a click on it
// goes to that address.
import { byId, count, hex4, textDecoder } from './formats.js';
import { files } from './files.js';
import { workers } from './workers.js';
import { protocol } from './protocol.js';
import { listingNavigation } from './navigation.js';

export const sourceView = (() => {
  const downloadButton = byId('download-source');
  const showButton = byId('show-source');
  const mapBox = byId('memory-map-box');
  const canvas = byId('memory-map');
  const view = byId('source-view');
  const spacer = byId('source-spacer');
  const rowsBox = byId('source-rows');
  const status = byId('listing-status');
  const rowHeight = 20;
  const colours = ['#9aa1a9', '#3b76c4', '#3f9e5a', '#e7e2cf'];
  const classNames = ['data', 'code', 'text', '00h or FFh fill'];

  // The worker lives on from source to source; each answer belongs to the
  // request that it answers, in order, and only the latest one's counts.
  let worker = null;
  let sent = 0;
  let answered = 0;
  let source = null;
  let currentLine = -1;

  function reset() {
    ++sent;
    source = null;
    currentLine = -1;
    downloadButton.disabled = true;
    showButton.disabled = true;
    showButton.setAttribute('aria-pressed', 'false');
    view.hidden = true;
    mapBox.hidden = true;
  }

  function answer(event, name) {
    ++answered;
    if (answered !== sent) return;
    protocol.dispatch(event.data, {
      sourced: (message) => received(name, message),
      unreadable: () => { source = { name, error: files.unreadable(name) }; downloadButton.disabled = false; },
      refused: (message) => {
        source = { name, error: `${name} has no source: as Intel HEX, ${message.reason}.` };
        downloadButton.disabled = false;
      },
      failed: (message) => {
        source = { name, error: `The source failed: ${message.reason}` };
        downloadButton.disabled = false;
      },
    });
  }

  // Asks for the source of `file`, as `name`, read as Intel HEX or not.
  function start(file, name, intelHex) {
    reset();
    if (!worker) worker = workers.toolWorker();
    worker.onmessage = (event) => answer(event, name);
    answered = sent - 1;
    worker.postMessage(protocol.source({ file, name, intelHex }));
  }

  // The source's lines, the line of each label and of each address.
  function received(name, message) {
    const stderr = textDecoder.decode(message.stderr).trim();
    downloadButton.disabled = false;
    if (message.status !== 0) {
      source = { name, error: stderr };
      return;
    }
    const lines = textDecoder.decode(message.text).split('\n');
    if (lines.at(-1) === '') lines.pop();
    const labels = new Map();
    const addresses = new Map();
    lines.forEach((line, n) => {
      const label = /^([A-Za-z_]\w*):/.exec(line);
      if (label) labels.set(label[1].toLowerCase(), n);
      const at = /^\t[^;]*\t; ([0-9A-F]{4})/.exec(line);
      if (at && !addresses.has(parseInt(at[1], 16))) addresses.set(parseInt(at[1], 16), n);
    });
    source = { name, text: message.text, lines, labels, addresses, map: message.map, warning: stderr };
    showButton.disabled = false;
    drawMap();
  }

  function drawMap() {
    const { map } = source;
    if (map.length === 0) return;
    mapBox.hidden = false;
    const width = Math.max(1, Math.round(canvas.clientWidth * (window.devicePixelRatio || 1)));
    canvas.width = width;
    const context = canvas.getContext('2d');
    const totals = [0, 0, 0, 0];
    for (const kind of map) ++totals[kind];
    for (let x = 0; x < width; ++x) {
      const low = Math.floor((x * map.length) / width);
      const high = Math.max(low + 1, Math.floor(((x + 1) * map.length) / width));
      const counts = [0, 0, 0, 0];
      for (let at = low; at < high && at < map.length; ++at) ++counts[map[at]];
      context.fillStyle = colours[counts.indexOf(Math.max(...counts))];
      context.fillRect(x, 0, 1, canvas.height);
    }
    const shares = totals.map((n, kind) => `${Math.round((100 * n) / map.length)}% ${classNames[kind]}`);
    canvas.setAttribute('aria-label', `Memory map of ${source.name}: ${shares[1]}, ${shares[0]}, ${shares[2]}, ${shares[3]}`);
  }

  canvas.addEventListener('click', (event) => {
    if (!source || !source.map) return;
    const rect = canvas.getBoundingClientRect();
    const address = Math.min(source.map.length - 1,
                             Math.floor(((event.clientX - rect.left) / rect.width) * source.map.length));
    listingNavigation.jumpToAddress(hex4(address));
    if (!view.hidden) goToAddress(address);
  });

  downloadButton.addEventListener('click', () => {
    if (!source) return;
    if (source.error) {
      status.textContent = source.error;
      return;
    }
    const stem = source.name.replace(/\.[^.]*$/, '') || source.name;
    files.save('source', [source.text], `${stem}.asm`);
    status.textContent = `Source of ${source.name}: ${count(source.lines.length)} lines, ${count(source.text.length)} bytes, ` +
      `as ${stem}.asm${source.warning ? `; ${source.warning}` : ''}`;
  });

  showButton.addEventListener('click', () => {
    if (!source || !source.lines) return;
    view.hidden = !view.hidden;
    showButton.setAttribute('aria-pressed', String(!view.hidden));
    if (!view.hidden) {
      spacer.style.height = `${source.lines.length * rowHeight}px`;
      render();
    }
  });

  // A link to line `line` showing `text`.
  function link(text, line) {
    const a = document.createElement('a');
    a.href = '#';
    a.dataset.line = line;
    a.textContent = text;
    return a;
  }

  // A source line with its names of labels and its uses as links.
  function fill(row, n) {
    const line = source.lines[n];
    row.textContent = '';
    const from = line.indexOf('; from ');
    const code = from >= 0 ? line.slice(0, from) : line;
    let at = 0;
    for (const word of code.matchAll(/[A-Za-z_]\w*/g)) {
      const target = source.labels.get(word[0].toLowerCase());
      if (target === undefined || target === n) continue;
      row.append(code.slice(at, word.index), link(word[0], target));
      at = word.index + word[0].length;
    }
    row.append(code.slice(at));
    if (from < 0) return;
    row.append('; from');
    for (const use of line.slice(from + 7).split(' ')) {
      const target = source.addresses.get(parseInt(use, 16));
      row.append(' ', target === undefined ? use : link(use, target));
    }
  }

  function render() {
    const first = Math.floor(view.scrollTop / rowHeight);
    const wanted = Math.min(source.lines.length - first, Math.ceil(view.clientHeight / rowHeight) + 1);
    rowsBox.style.transform = `translateY(${first * rowHeight}px)`;
    while (rowsBox.children.length < wanted) {
      const row = document.createElement('div');
      row.className = 'line';
      rowsBox.append(row);
    }
    while (rowsBox.children.length > wanted) rowsBox.lastChild.remove();
    for (let k = 0; k < wanted; ++k) {
      const row = rowsBox.children[k];
      fill(row, first + k);
      row.classList.toggle('current', first + k === currentLine);
    }
  }
  view.addEventListener('scroll', () => { if (source && source.lines) render(); });

  function goToLine(line) {
    currentLine = line;
    view.scrollTop = Math.max(0, line * rowHeight - Math.floor(view.clientHeight / 3));
    render();
  }

  // The line of `address`, or of the line that holds it.
  function goToAddress(address) {
    for (let at = address; at >= 0; --at) {
      const line = source.addresses.get(at);
      if (line !== undefined) return goToLine(line);
    }
  }

  rowsBox.addEventListener('click', (event) => {
    const target = event.target.closest('a');
    if (!target) return;
    event.preventDefault();
    goToLine(Number(target.dataset.line));
  });

  return { start, reset };
})();
