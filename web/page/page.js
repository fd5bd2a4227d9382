// The listing's keyboard and pointer: the current line, selecting lines,
// copying them, following links and going back. The other controls belong
// to the modules of their jobs.
import './listing_run.js';
import './converter.js';
import { listingStore } from './listing_store.js';
import { vespinTables } from './vespin_tables.js';
import { listingView } from './listing_view.js';
import { selection } from './selection.js';
import { listingNavigation } from './navigation.js';
(() => {
  const { region, rowsBox } = listingView;

  // Alt+Left goes back from the listing and from the fields that jump.
  document.addEventListener('keydown', (event) => {
    if (!(event.altKey && event.key === 'ArrowLeft')) return;
    const from = document.activeElement;
    if (from !== region && !region.contains(from) && !['address', 'line', 'find'].includes(from.id)) return;
    event.preventDefault();
    listingNavigation.back();
  });

  region.addEventListener('keydown', (event) => {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      listingView.tabToLink(event);
      return;
    }
    const lines = listingStore.lineCount();
    if (event.altKey || event.metaKey || lines === 0) return;
    if (event.ctrlKey) {
      if (event.key === 'a') {
        event.preventDefault();
        selection.select(0, lines - 1);
      } else if (event.key === 'c') {
        event.preventDefault();
        selection.copy();
      }
      return;
    }
    const rows = Math.max(1, Math.floor(region.clientHeight / listingView.rowHeight()) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: rows, PageUp: -rows, Home: -Infinity, End: Infinity };
    if (event.key === 'Escape') {
      event.preventDefault();
      selection.clear();
      return;
    }
    if (!(event.key in moves)) {
      if (event.key === ' ') {
        event.preventDefault();
        const page = Math.max(listingView.rowHeight(), region.clientHeight - listingView.rowHeight());
        listingView.scrollTo(listingView.top() + (event.shiftKey ? -page : page));
      }
      return;
    }
    event.preventDefault();
    const line = Math.min(Math.max(listingView.currentLine() + moves[event.key], 0), lines - 1);
    if (event.shiftKey) selection.extendTo(line);
    else listingView.moveCurrent(line);
  });

  // A click makes its line current and selects it; Shift+click extends the
  // selection to it; dragging selects the lines passed over.
  let drag = null;
  rowsBox.addEventListener('click', (event) => {
    const link = event.target.closest('a.jump');
    if (!link) return;
    event.preventDefault();
    listingNavigation.followJump(Number(link.dataset.from), Number(link.dataset.target));
  });
  rowsBox.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest('a.jump')) return;
    const row = event.target.closest('.row');
    if (!row || row.line < 0) return;
    // Lines are selected, not the page's text.
    event.preventDefault();
    region.focus({ preventScroll: true });
    const anchor = event.shiftKey && selection.active() ? selection.anchor() : row.line;
    drag = { anchor };
    listingView.moveCurrent(row.line);
    selection.select(anchor, row.line);
  });
  document.addEventListener('mousemove', (event) => {
    if (!drag) return;
    if (!(event.buttons & 1)) {
      drag = null;
      return;
    }
    const line = listingView.lineAtY(event.clientY);
    if (line === selection.focus()) return;
    listingView.moveCurrent(line);
    selection.select(drag.anchor, line);
  });
  document.addEventListener('mouseup', () => { drag = null; });
})();

// vespin's tables are made ready while the user chooses a file, once the
// page's script has handed over the tools' WebAssembly; a failure is told
// when a listing is shown.
setTimeout(() => vespinTables.ready().catch(() => {}), 0);
