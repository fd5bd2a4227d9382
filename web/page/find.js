// Find: the lines that hold the text in the Find field, in any case, counted
// over the whole listing in slices of a few milliseconds, so that the page
// keeps answering; in a listing still being made, as its lines come. The first match shown is a jump like the others: Back
// returns to where the user was.
import { byId, count } from './formats.js';
import { listingStore } from './listing_store.js';
import { listingNavigation } from './navigation.js';
import { vespinTables } from './vespin_tables.js';
export const listingFind = (() => {
  const input = byId('find');
  const findStatus = byId('find-status');
  const nextButton = byId('next-match');
  const previousButton = byId('previous-match');
  const foldCase = new Uint8Array(256).map((_, c) => (c >= 65 && c <= 90 ? c + 32 : c));
  // The search under way or done; `current` is the match shown, -1 before
  // the first.
  let search = null;

  function showStatus() {
    if (!search) {
      findStatus.textContent = '';
      nextButton.disabled = previousButton.disabled = true;
      return;
    }
    const total = search.done ? count(search.count) : `${count(search.count)} so far`;
    findStatus.textContent = search.count === 0 && search.done ? 'No match'
      : `${search.current >= 0 ? count(search.current + 1) : 0} of ${total}`;
    nextButton.disabled = previousButton.disabled = search.count === 0;
  }

  function addMatch(line) {
    if (search.count > 0 && search.lines[search.count - 1] === line) return;
    if (search.count === search.lines.length) {
      const larger = new Uint32Array(search.lines.length * 2);
      larger.set(search.lines);
      search.lines = larger;
    }
    search.lines[search.count++] = line;
  }

  // Whether `bytes` holds the folded query at `at`.
  function matchesAt(bytes, at, query) {
    for (let i = 1; i < query.length; ++i) if (foldCase[bytes[at + i]] !== query[i]) return false;
    return true;
  }

  // Looks for matches in block `b` from `scan.at` to `until` (the lines
  // that begin and end in the block; one that crosses into the next block
  // is looked at whole, apart) until `deadline`; `scan` keeps the place.
  // The next places of the first character in either case are kept, so each
  // is looked for once.
  function findInBlock(listing, b, scan, until, query, deadline) {
    const bytes = listing.blocks[b];
    const feeds = listing.lineFeeds[b];
    const last = until - query.length;
    const first = query[0];
    const other = first >= 97 && first <= 122 ? first - 32 : first;
    let nextFirst = -2;
    let nextOther = -2;
    let checked = 0;
    while (scan.at <= last) {
      if (++checked % 4096 === 0 && performance.now() > deadline) return false;
      if (nextFirst !== -1 && nextFirst < scan.at) nextFirst = bytes.indexOf(first, scan.at);
      if (other !== first && nextOther !== -1 && nextOther < scan.at) nextOther = bytes.indexOf(other, scan.at);
      let hit = nextFirst;
      if (other !== first && nextOther >= 0 && (hit < 0 || nextOther < hit)) hit = nextOther;
      if (hit < 0 || hit > last) break;
      if (!matchesAt(bytes, hit, query)) {
        scan.at = hit + 1;
        continue;
      }
      while (scan.k < feeds.length && feeds[scan.k] <= hit) ++scan.k;
      addMatch(listing.feedsBefore[b] + scan.k);
      scan.at = scan.k < feeds.length ? feeds[scan.k] : until;
    }
    return true;
  }

  function start() {
    if (search) search.cancelled = true;
    search = null;
    const text = input.value.toLowerCase();
    const listing = listingStore.current();
    if (!listing || text === '') {
      showStatus();
      return;
    }
    // vespin prints no names: a register or bit name that the page shows
    // is found as the address that the listing prints for it.
    const wanted = vespinTables.asPrinted(text);
    const query = new TextEncoder().encode(wanted).map((c) => foldCase[c]);
    const current = { listing, text, lines: new Uint32Array(1024), count: 0, current: -1, done: false, cancelled: false };
    search = current;
    let block = 0;
    let scan = null;
    const slice = () => {
      if (current.cancelled || listingStore.current() !== listing) return;
      const deadline = performance.now() + 8;
      const { blocks, lineFeeds } = listing;
      // The last block that is ready waits for the next, which may end
      // its last line, unless the listing is complete.
      const searchable = () => (listing.complete ? blocks.length : listing.ready - 1);
      while (block < searchable() && performance.now() < deadline) {
        const feeds = lineFeeds[block];
        const previousEndsLine = block === 0 || blocks[block - 1].at(-1) === 10;
        if (!scan) {
          if (!previousEndsLine) {
            const line = listing.feedsBefore[block];
            if (listingStore.lineText(line).toLowerCase().includes(wanted)) addMatch(line);
          }
          scan = { at: previousEndsLine ? 0 : feeds.length > 0 ? feeds[0] : blocks[block].length, k: 0 };
        }
        const lastBlock = listing.complete && block + 1 === blocks.length;
        const until = !lastBlock && feeds.length > 0 ? feeds[feeds.length - 1] : blocks[block].length;
        if (!findInBlock(listing, block, scan, until, query, deadline)) break;
        scan = null;
        ++block;
      }
      current.done = listing.complete && block >= blocks.length;
      if (current.current < 0 && current.count > 0) goToMatch(0);
      showStatus();
      if (!current.done) setTimeout(slice, block < searchable() ? 0 : 50);
    };
    slice();
  }

  // While the user types, the matches that each keystroke finds are one
  // jump: only the first is remembered for Back, until Enter, a step or
  // leaving the field ends the typing.
  let typing = false;
  let typingRemembered = false;
  function goToMatch(index) {
    search.current = index;
    listingNavigation.goTo(search.lines[index], !(typing && typingRemembered));
    if (typing) typingRemembered = true;
    showStatus();
  }

  // The next match after the one shown, or the one before, round the end.
  function step(by) {
    if (!search || search.count === 0) return;
    goToMatch(search.current < 0 ? 0 : (search.current + by + search.count) % search.count);
  }

  function reset() {
    if (search) search.cancelled = true;
    search = null;
    showStatus();
  }

  let timer = 0;
  input.addEventListener('input', () => {
    typing = true;
    clearTimeout(timer);
    timer = setTimeout(start, 150);
  });
  input.addEventListener('blur', () => { typing = typingRemembered = false; });
  input.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    typing = typingRemembered = false;
    if (!search || search.text !== input.value.toLowerCase()) {
      clearTimeout(timer);
      start();
      return;
    }
    step(event.shiftKey ? -1 : 1);
  });
  nextButton.addEventListener('click', () => { typing = typingRemembered = false; step(1); });
  previousButton.addEventListener('click', () => { typing = typingRemembered = false; step(-1); });

  // A finished listing is searched for what the field holds.
  const listingChanged = () => { if (input.value !== '') start(); else reset(); };

  return { reset, listingChanged };
})();
