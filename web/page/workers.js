// The workers, made from the sources embedded in this page so that the page
// works from disk as well as from a server: tool workers run vespin and
// plovan, index workers find the line feeds of a listing. The tools'
// WebAssembly comes with the page's script (provideWasm).
import { byId } from './formats.js';
import { protocol } from './protocol.js';

// Each tool's WebAssembly, which the page's script carries as bytes.
const wasm = {};
export function provideWasm(modules) { Object.assign(wasm, modules); }
export const wasmOf = (tool) => wasm[tool];

export const workers = (() => {
  const sourceUrl = (...ids) =>
    URL.createObjectURL(new Blob(ids.map((id) => byId(id).textContent), { type: 'text/javascript' }));
  let toolWorkerUrl = null;
  let indexWorkerUrl = null;

  // A tool worker, handed the tools' WebAssembly to compile once for all
  // its runs.
  function toolWorker() {
    toolWorkerUrl = toolWorkerUrl || sourceUrl('vespin-module', 'plovan-module', 'vespin-source-module', 'tool-worker');
    const worker = new Worker(toolWorkerUrl);
    worker.postMessage(protocol.modules({ vespin: wasmOf('vespin'), plovan: wasmOf('plovan'),
                                          vespinSource: wasmOf('vespinSource') }));
    return worker;
  }

  // A few index workers, as many as the processors leave room for.
  function indexWorkers() {
    indexWorkerUrl = indexWorkerUrl || sourceUrl('index-worker');
    const count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 1) - 2));
    return Array.from({ length: count }, () => new Worker(indexWorkerUrl));
  }

  // Frees the memory of `buffers` soon: they move to a worker that ends
  // itself once it has them, and its memory goes with it. As garbage they
  // would wait for the engine's next collection, which Firefox may put off
  // for minutes in an idle page.
  let closingWorkerUrl = null;
  function discard(buffers) {
    const live = Array.from(new Set(buffers)).filter((buffer) => buffer && buffer.byteLength > 0);
    if (live.length === 0) return;
    closingWorkerUrl = closingWorkerUrl ||
      URL.createObjectURL(new Blob(['onmessage = () => close();'], { type: 'text/javascript' }));
    new Worker(closingWorkerUrl).postMessage(null, live);
  }

  return { toolWorker, indexWorkers, wasmOf, discard };
})();
