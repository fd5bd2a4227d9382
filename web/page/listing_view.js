// The listing region: only the rows in sight are elements. Past
// maxSpacerHeight the scroll range stands for the whole listing at a
// scale; wheel and keys then move by the listing's own pixels, so a step is
// still a line or a page. The current line is where the keyboard acts; it
// is marked, and exposed as the row that is current.
import { byId, hex4 } from './formats.js';
import { listingStore } from './listing_store.js';
import { selection } from './selection.js';
export const listingView = (() => {
  const region = byId('listing');
  const spacer = byId('listing-spacer');
  const rowsBox = byId('listing-rows');
  const probe = byId('listing-probe');
  // px, well below what a browser can lay out
  const maxSpacerHeight = 8000000;

  const view = { top: 0, contentHeight: 0, spacerHeight: 0, expectedScrollTop: 0, current: -1, rowHeight: 20 };
  const maxTop = () => Math.max(0, view.contentHeight - region.clientHeight);
  const maxScrollTop = () => Math.max(0, view.spacerHeight - region.clientHeight);

  // A row is a fifth taller than a line of text in the font that the
  // browser uses, whatever the user's settings make that font.
  function measureRowHeight() {
    const height = Math.ceil(probe.getBoundingClientRect().height * 1.2);
    if (height <= 0 || height === view.rowHeight) return;
    view.rowHeight = height;
    region.style.setProperty('--row-height', `${height}px`);
  }

  // The scroll range for the listing's lines at the height of a row.
  function sizeSpacer() {
    measureRowHeight();
    view.contentHeight = listingStore.lineCount() * view.rowHeight;
    view.spacerHeight = Math.min(view.contentHeight, maxSpacerHeight);
    spacer.style.height = `${view.spacerHeight}px`;
  }

  // A listing takes the place of the one shown: every row is filled anew,
  // also where it shows a line of the same number.
  function layout() {
    for (const row of rowsBox.children) row.line = -2;
    sizeSpacer();
    region.setAttribute('aria-rowcount', String(listingStore.lineCount()));
    view.top = 0;
    region.scrollTop = 0;
    view.expectedScrollTop = region.scrollTop;
    render();
  }

  // The listing shown has more lines: its scroll range grows, and the view
  // stays where it is.
  function grow() {
    sizeSpacer();
    region.setAttribute('aria-rowcount', String(listingStore.lineCount()));
    scrollTo(view.top);
  }

  function scrollTo(top) {
    view.top = Math.min(Math.max(top, 0), maxTop());
    const range = maxTop();
    region.scrollTop = range > 0 ? (view.top * maxScrollTop()) / range : 0;
    view.expectedScrollTop = region.scrollTop;
    render();
  }

  // A listing line as its row shows it: the text, with each jump target a
  // link, and each named register or bit described by its name.
  function fill(row, line) {
    const text = listingStore.lineText(line);
    const cell = row.firstChild;
    cell.textContent = '';
    const instruction = listingStore.instructionOf(line);
    if (!instruction) {
      cell.textContent = text;
      return;
    }
    // The jump targets become links, the named operands spans with names.
    const pieces = [];
    for (const operand of instruction.operands) {
      if (operand.role !== 'code') continue;
      pieces.push({ from: operand.from, to: operand.to, target: operand.address });
    }
    pieces.push(...listingStore.namedOperands(instruction));
    pieces.sort((a, b) => a.from - b.from);
    let at = 0;
    for (const piece of pieces) {
      cell.append(text.slice(at, piece.from));
      const shown = text.slice(piece.from, piece.to);
      if (piece.name) {
        const span = document.createElement('span');
        span.className = 'register';
        span.title = piece.name;
        span.setAttribute('aria-description', piece.name);
        span.textContent = shown;
        cell.append(span);
      } else {
        const link = document.createElement('a');
        link.href = '#';
        link.className = 'jump';
        link.dataset.target = piece.target;
        link.dataset.from = line;
        link.textContent = shown;
        if (piece.target !== parseInt(shown, 16)) link.title = `goes to ${hex4(piece.target)}`;
        cell.append(link);
      }
      at = piece.to;
    }
    cell.append(text.slice(at));
  }

  let rowsMade = 0;
  function makeRow() {
    const row = document.createElement('div');
    row.className = 'row';
    row.id = `listing-row-${++rowsMade}`;
    row.setAttribute('role', 'row');
    row.line = -1;
    const cell = document.createElement('span');
    cell.setAttribute('role', 'gridcell');
    row.append(cell);
    return row;
  }

  function render() {
    const lines = listingStore.lineCount();
    const { rowHeight } = view;
    const first = Math.floor(view.top / rowHeight);
    const wanted = Math.ceil(region.clientHeight / rowHeight) + 1;
    while (rowsBox.children.length < wanted) rowsBox.append(makeRow());
    while (rowsBox.children.length > wanted) rowsBox.lastChild.remove();
    rowsBox.style.height = `${region.clientHeight}px`;
    rowsBox.style.transform = `translateY(${region.scrollTop}px)`;
    rowsBox.style.setProperty('--offset', `${first * rowHeight - view.top}px`);
    const [low, high] = selection.range();
    for (let k = 0; k < wanted; ++k) {
      const row = rowsBox.children[k];
      const line = first + k < lines ? first + k : -1;
      if (row.line !== line) {
        row.line = line;
        row.hidden = line < 0;
        if (line >= 0) {
          fill(row, line);
          row.setAttribute('aria-rowindex', String(line + 1));
        } else {
          row.firstChild.textContent = '';
        }
      }
      const selected = line >= 0 && line >= low && line <= high;
      row.classList.toggle('current', line >= 0 && line === view.current);
      row.classList.toggle('selected', selected);
      row.setAttribute('aria-selected', String(selected));
      if (line >= 0 && line === view.current) row.setAttribute('aria-current', 'true');
      else row.removeAttribute('aria-current');
    }
    // A screen reader follows the current line as the keys move it.
    const currentRow = Array.from(rowsBox.children).find((row) => row.line >= 0 && row.line === view.current);
    if (currentRow) region.setAttribute('aria-activedescendant', currentRow.id);
    else region.removeAttribute('aria-activedescendant');
  }

  // Makes `line` the current line and shows it a third of the way down the
  // view, unless it is in sight already.
  function showLine(line) {
    view.current = line;
    const top = line * view.rowHeight;
    if (top < view.top || top + view.rowHeight > view.top + region.clientHeight)
      scrollTo(top - Math.floor(region.clientHeight / view.rowHeight / 3) * view.rowHeight);
    else render();
  }

  // Makes `line` the current line, scrolling only as far as it takes to
  // bring it into sight.
  function moveCurrent(line) {
    view.current = line;
    const top = line * view.rowHeight;
    if (top < view.top) scrollTo(top);
    else if (top + view.rowHeight > view.top + region.clientHeight) scrollTo(top + view.rowHeight - region.clientHeight);
    else render();
  }

  // The current line, or the first line in sight when there is none.
  function currentLine() {
    if (view.current >= 0) return view.current;
    return Math.min(Math.floor(view.top / view.rowHeight), Math.max(0, listingStore.lineCount() - 1));
  }

  // The line of the row at client coordinate `y`, clamped to the listing.
  function lineAtY(y) {
    const rect = region.getBoundingClientRect();
    const line = Math.floor((view.top + y - rect.top - region.clientTop) / view.rowHeight);
    return Math.min(Math.max(line, 0), listingStore.lineCount() - 1);
  }

  const place = () => ({ top: view.top, current: view.current });
  function restore(saved) {
    view.current = saved.current;
    scrollTo(saved.top);
  }
  function reset() {
    view.current = -1;
  }

  region.addEventListener('scroll', () => {
    if (Math.abs(region.scrollTop - view.expectedScrollTop) >= 1) {
      const range = maxScrollTop();
      view.top = range > 0 ? (region.scrollTop * maxTop()) / range : 0;
    }
    view.expectedScrollTop = region.scrollTop;
    render();
  });
  region.addEventListener('wheel', (event) => {
    if (view.contentHeight === view.spacerHeight || event.deltaY === 0 || event.ctrlKey) return;
    event.preventDefault();
    const unit = event.deltaMode === 1 ? view.rowHeight : event.deltaMode === 2 ? region.clientHeight : 1;
    scrollTo(view.top + event.deltaY * unit);
  }, { passive: false });
  // A change of the font or of the region's size changes what is in sight.
  new ResizeObserver(() => {
    const line = Math.floor(view.top / view.rowHeight);
    sizeSpacer();
    scrollTo(line * view.rowHeight);
  }).observe(probe);
  new ResizeObserver(() => scrollTo(view.top)).observe(region);

  return {
    region, rowsBox, layout, grow, render, scrollTo, showLine, moveCurrent, currentLine, lineAtY, place, restore, reset,
    top: () => view.top, rowHeight: () => view.rowHeight,
  };
})();
