// The selected lines, copying them and saving them. The selection is of lines, not of row
// elements: from `anchor` to `focus`, either way round, or none when anchor
// is -1.
import { byId, count, textDecoder } from './formats.js';
import { files } from './files.js';
import { listingStore } from './listing_store.js';
import { listingView } from './listing_view.js';
export const selection = (() => {
  const copyButton = byId('copy-lines');
  const downloadButton = byId('download-lines');
  const status = byId('listing-status');
  const state = { anchor: -1, focus: -1 };
  // The longest text that both engines hold (V8's limit; SpiderMonkey's is
  // larger); a listing's text takes at most one character per byte.
  const largestCopy = 2 ** 29 - 24;
  // A copy of more bytes than this is made in steps of this many bytes.
  const stepCopy = 4 << 20;
  const stepSize = 1 << 20;
  // The browser's own copy, one call, stops the page for about 0.4 s for
  // each 100 MB (bench/web_copy_memory.sh): a copy of more than this says
  // so, and points to the download.
  const heavyCopy = 64 << 20;

  const range = () => (state.anchor < 0 ? [-1, -2]
    : [Math.min(state.anchor, state.focus), Math.max(state.anchor, state.focus)]);
  const active = () => state.anchor >= 0;
  const focus = () => state.focus;
  const anchor = () => state.anchor;

  function select(anchor, focus) {
    state.anchor = anchor;
    state.focus = focus;
    copyButton.disabled = downloadButton.disabled = anchor < 0;
    if (!textFits()) text = null;
    const [low, high] = range();
    if (anchor >= 0 && low === high) {
      const text = listingStore.lineText(low);
      const names = listingStore.namedOperands(listingStore.instructionOf(low))
        .map(({ from, to, name }) => `${text.slice(from, to)} is ${name}`);
      status.textContent = [`Selected: line ${count(low + 1)}`, ...names].join('; ');
    } else if (anchor >= 0) {
      status.textContent = `Selected: lines ${count(low + 1)} to ${count(high + 1)}, ${count(high - low + 1)} in all`;
    }
    listingView.render();
  }

  // From the current line: extends the selection when its focus is there,
  // else starts one there; then moves both to `line`.
  function extendTo(line) {
    const from = listingView.currentLine();
    const anchor = active() && state.focus === from ? state.anchor : from;
    listingView.moveCurrent(line);
    select(anchor, line);
  }

  function clear() {
    const had = active();
    state.anchor = state.focus = -1;
    copyButton.disabled = downloadButton.disabled = true;
    text = null;
    // The status no longer names lines that are not selected.
    if (had && /^Selected: /.test(status.textContent)) status.textContent = 'No lines selected';
    listingView.render();
  }

  const selectedSize = () => {
    const [low, high] = range();
    return listingStore.lineEnd(high) - listingStore.lineStart(low);
  };

  // A large selection's text is made in steps of a few ms, the progress in
  // the status, and copied once it is whole: the page never stops for long
  // but in the browser's own copy. It is kept until it is copied or the
  // selection changes.
  let text = null;  // { listing, low, high, made, whole }
  const textFits = () => {
    const [low, high] = range();
    return text && text.listing === listingStore.current() && text.low === low && text.high === high;
  };

  function makeText(then) {
    const [low, high] = range();
    const store = listingStore;
    const end = store.lineEnd(high);
    let at = store.lineStart(low);
    const started = at;
    const making = { listing: store.current(), low, high, made: '', whole: false };
    text = making;
    const step = () => {
      if (text !== making) return;
      if (!textFits()) {
        text = null;
        return;
      }
      const deadline = performance.now() + 15;
      while (at < end && performance.now() < deadline) {
        const next = Math.min(end, at + stepSize);
        making.made += textDecoder.decode(store.bytesBetween(at, next));
        at = next;
      }
      status.textContent = `Copying ${count(high - low + 1)} lines, ${count(end - started)} bytes: ` +
        `${Math.floor((100 * (at - started)) / (end - started))}% ready` +
        (end - started > heavyCopy ? '. The browser\'s copy of so many stops the page for a moment; ' +
          '"Download lines" saves them at once' : '');
      if (at < end) {
        setTimeout(step, 0);
        return;
      }
      making.whole = true;
      then();
    };
    step();
  }

  // Copies through the browser's own command; the copy event below puts the
  // text in. The browser may refuse it once the click that asked for it is
  // some seconds past: the text is then kept for the next Copy.
  let copyRequested = false;
  function runCopy() {
    copyRequested = true;
    const done = document.execCommand('copy');
    copyRequested = false;
    if (!done && textFits() && text.whole) {
      const [low, high] = range();
      status.textContent = `${count(high - low + 1)} lines are ready to copy: press Copy lines or Ctrl+C again`;
    }
  }

  document.addEventListener('copy', (event) => {
    if (!copyRequested && !listingView.region.contains(document.activeElement)) return;
    if (!listingStore.current() || !active()) return;
    event.preventDefault();
    const [low, high] = range();
    if (!textFits() || !text.whole) {
      if (selectedSize() > stepCopy) {
        // A copy from the browser's menu: the text is made first.
        if (selectedSize() > largestCopy) refuse();
        else if (!textFits()) makeText(runCopy);
        return;
      }
      text = { listing: listingStore.current(), low, high, whole: true,
               made: textDecoder.decode(listingStore.bytesBetween(listingStore.lineStart(low), listingStore.lineEnd(high))) };
    }
    // An engine that cannot make so long a text may give "" instead of
    // failing; the clipboard then keeps what it had.
    if (text.made === '' && selectedSize() > 0) {
      refuse();
      return;
    }
    event.clipboardData.setData('text/plain', text.made);
    text = null;
    status.textContent = `Copied ${count(high - low + 1)} lines`;
  });

  function refuse() {
    const [low, high] = range();
    status.textContent = `${count(high - low + 1)} lines, ${count(selectedSize())} bytes, are more than this ` +
      'browser can copy at once: use "Download lines" instead';
  }

  // Copies the selection, unless it is more than the browser can hold; the
  // text of a large one is made first.
  function copy() {
    if (!active()) return;
    const size = selectedSize();
    if (size > largestCopy) refuse();
    else if (size <= stepCopy || (textFits() && text.whole)) runCopy();
    else if (!textFits()) makeText(runCopy);
  }
  copyButton.addEventListener('click', copy);

  // "Download lines" saves the selected lines as they are in the listing,
  // under the image's name with their line numbers.
  downloadButton.addEventListener('click', () => {
    const listing = listingStore.current();
    if (!listing || !active()) return;
    const [low, high] = range();
    const parts = [];
    const end = listingStore.lineEnd(high);
    for (let at = listingStore.lineStart(low); at < end; at += stepSize)
      parts.push(listingStore.bytesBetween(at, Math.min(end, at + stepSize)));
    const base = listing.name.replace(/\.[^.]*$/, '') || listing.name;
    files.save('lines', parts, `${base}-lines-${low + 1}-${high + 1}.lst`);
  });

  const saved = () => ({ ...state });
  function restore(place) {
    if (place.anchor >= 0) select(place.anchor, place.focus);
  }

  return { range, active, focus, anchor, select, extendTo, clear, copy, saved, restore };
})();
