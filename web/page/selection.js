// The selected lines and copying them. The selection is of lines, not of row
// elements: from `anchor` to `focus`, either way round, or none when anchor
// is -1.
import { byId, count, textDecoder } from './formats.js';
import { listingStore } from './listing_store.js';
import { listingView } from './listing_view.js';
export const selection = (() => {
  const copyButton = byId('copy-lines');
  const status = byId('listing-status');
  const state = { anchor: -1, focus: -1 };
  // The longest text that both engines hold (V8's limit; SpiderMonkey's is
  // larger); a listing's text takes at most one character per byte.
  const largestCopy = 2 ** 29 - 24;
  // A copy of more bytes than this is announced before it starts.
  const slowCopy = 16 << 20;

  const range = () => (state.anchor < 0 ? [-1, -2]
    : [Math.min(state.anchor, state.focus), Math.max(state.anchor, state.focus)]);
  const active = () => state.anchor >= 0;
  const focus = () => state.focus;
  const anchor = () => state.anchor;

  function select(anchor, focus) {
    state.anchor = anchor;
    state.focus = focus;
    copyButton.disabled = anchor < 0;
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
    copyButton.disabled = true;
    // The status no longer names lines that are not selected.
    if (had && /^Selected: /.test(status.textContent)) status.textContent = 'No lines selected';
    listingView.render();
  }

  function selectedBytes() {
    const [low, high] = range();
    const store = listingStore;
    return store.bytesBetween(store.lineStart(low), store.lineEnd(high));
  }
  const selectedSize = () => {
    const [low, high] = range();
    return listingStore.lineEnd(high) - listingStore.lineStart(low);
  };

  let copyRequested = false;
  document.addEventListener('copy', (event) => {
    if (!copyRequested && !listingView.region.contains(document.activeElement)) return;
    if (!listingStore.current() || !active()) return;
    event.preventDefault();
    const [low, high] = range();
    const text = textDecoder.decode(selectedBytes());
    // An engine that cannot make so long a text may give "" instead of
    // failing; the clipboard then keeps what it had.
    if (text === '' && selectedSize() > 0) {
      refuse();
      return;
    }
    event.clipboardData.setData('text/plain', text);
    status.textContent = `Copied ${count(high - low + 1)} lines`;
  });

  function refuse() {
    const [low, high] = range();
    status.textContent = `${count(high - low + 1)} lines, ${count(selectedSize())} bytes, are more than this ` +
      'browser can copy at once: use "Download listing" instead';
  }

  // Copies the selection, unless it is more than the browser can hold. A
  // large copy says so first, and starts once the page has shown it.
  function copy() {
    if (!active()) return;
    const size = selectedSize();
    if (size > largestCopy) {
      refuse();
      return;
    }
    const run = () => {
      copyRequested = true;
      document.execCommand('copy');
      copyRequested = false;
    };
    if (size <= slowCopy) {
      run();
      return;
    }
    const [low, high] = range();
    status.textContent = `Copying ${count(high - low + 1)} lines, ${count(size)} bytes…`;
    listingView.region.setAttribute('aria-busy', 'true');
    requestAnimationFrame(() => setTimeout(() => {
      run();
      listingView.region.setAttribute('aria-busy', 'false');
    }, 0));
  }
  copyButton.addEventListener('click', copy);

  const saved = () => ({ ...state });
  function restore(place) {
    if (place.anchor >= 0) select(place.anchor, place.focus);
  }

  return { range, active, focus, anchor, select, extendTo, clear, copy, saved, restore };
})();
