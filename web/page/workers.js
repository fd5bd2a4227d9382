// The workers, made from the sources embedded in this page so that the page
// works from disk as well as from a server: tool workers run vespin and
// plovan, index workers find the line feeds of a listing.
const workers = (() => {
  const sourceUrl = (...ids) =>
    URL.createObjectURL(new Blob(ids.map((id) => byId(id).textContent), { type: 'text/javascript' }));
  const toolWorkerUrl = sourceUrl('protocol-script', 'intel-hex-script', 'vespin-module', 'plovan-module', 'tool-worker');
  const indexWorkerUrl = sourceUrl('protocol-script', 'index-worker');

  // The WebAssembly that a module embeds, decoded once, when first asked for.
  const embedded = {};
  function wasmOf(tool) {
    if (!embedded[tool]) {
      const found = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(byId(`${tool}-module`).textContent);
      const text = atob(found[1]);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      embedded[tool] = bytes;
    }
    return embedded[tool];
  }

  // A tool worker, handed the tools' WebAssembly to compile once for all
  // its runs.
  function toolWorker() {
    const worker = new Worker(toolWorkerUrl);
    worker.postMessage(protocol.modules(wasmOf('vespin'), wasmOf('plovan')));
    return worker;
  }

  // A few index workers, as many as the processors leave room for.
  function indexWorkers() {
    const count = Math.max(1, Math.min(4, (navigator.hardwareConcurrency || 1) - 2));
    return Array.from({ length: count }, () => new Worker(indexWorkerUrl));
  }

  return { toolWorker, indexWorkers, wasmOf };
})();
