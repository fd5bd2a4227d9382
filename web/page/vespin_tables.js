// What vespin's own tables say about a listing line and about the 8051's
// registers, from the functions that its WebAssembly module exports for
// the page (page_facts_export.cpp, which states the facts' format). The
// page makes an instance of the module of its own, which never runs main(),
// and calls them through the module object.
import { byId } from './formats.js';
import { wasmOf } from './workers.js';

export const vespinTables = (() => {
  const roles = ['code', 'direct', 'bit'];
  let module = null;
  let made = null;

  // The instance, made once: the loader's script defines createVespin.
  function ready() {
    made = made || new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob([byId('vespin-module').textContent], { type: 'text/javascript' }));
      script.onerror = () => reject(new Error("vespin's module did not load"));
      script.onload = () => {
        createVespin({
          print() {},
          printErr() {},
          instantiateWasm(imports, receiveInstance) {
            WebAssembly.instantiate(wasmOf('vespin'), imports).then((m) => receiveInstance(m.instance, m.module));
            return {};
          },
        }).then((instance) => {
          module = instance;
          resolve();
        }, reject);
      };
      document.head.append(script);
    });
    return made;
  }

  // The facts of a listing line, given as its bytes: null for a line that
  // shows no instruction, else { address, byteCount, textStart, operands },
  // each operand { role, from, to, shownFrom, shownTo, address } with its
  // digits from `from` to `to` in the line and the operand as printed from
  // `shownFrom` to `shownTo`. Roles: 'code' (a target), 'direct', 'bit'.
  // Only once ready() has settled.
  function lineFacts(line) {
    const length = Math.min(line.length, module._vespin_line_buffer_size());
    module.HEAPU8.set(line.subarray(0, length), module._vespin_line_buffer());
    const at = module._vespin_line_facts(length) >> 2;
    const facts = module.HEAP32;
    if (facts[at] < 0) return null;
    const operands = [];
    for (let i = 0; i < facts[at + 3]; ++i) {
      const f = at + 4 + 6 * i;
      operands.push({ role: roles[facts[f]], from: facts[f + 1], to: facts[f + 2], shownFrom: facts[f + 3],
                      shownTo: facts[f + 4], address: facts[f + 5] });
    }
    return { address: facts[at], byteCount: facts[at + 1], textStart: facts[at + 2], operands };
  }

  // A NUL-terminated text of the module's memory, or null for address 0.
  function text(pointer) {
    if (pointer === 0) return null;
    const memory = module.HEAPU8;
    let end = pointer;
    while (memory[end] !== 0) ++end;
    return String.fromCharCode(...memory.subarray(pointer, end));
  }

  // A bit of a bit-addressable register by its own name and its place in
  // the register, or by its place alone.
  function bitName(address) {
    const register = address >= 0x80 ? text(module._vespin_register_name(address & 0xf8)) : null;
    if (!register) return null;
    const own = text(module._vespin_bit_name(address));
    const place = `${register}.${address & 7}`;
    return own ? `${own} (${place})` : place;
  }

  // The name of a direct ('direct') or bit ('bit') address, or null.
  const registerName = (role, address) => (role === 'direct' ? text(module._vespin_register_name(address))
    : role === 'bit' ? bitName(address) : null);

  // Each name of a register and of a bit, in lower case, as the listing
  // prints its address: "sbuf" as "[99]", "ri" and "scon.0" as "!98".
  let printed = null;
  function printedForms() {
    if (printed) return printed;
    printed = new Map();
    const hex2 = (value) => value.toString(16).padStart(2, '0');
    for (let address = 0x80; address < 0x100; ++address) {
      const register = text(module._vespin_register_name(address));
      if (register) printed.set(register.toLowerCase(), `[${hex2(address)}]`);
      const bitRegister = text(module._vespin_register_name(address & 0xf8));
      const own = text(module._vespin_bit_name(address));
      if (own) printed.set(own.toLowerCase(), `!${hex2(address)}`);
      if (bitRegister) printed.set(`${bitRegister}.${address & 7}`.toLowerCase(), `!${hex2(address)}`);
    }
    return printed;
  }

  // `text` (lower case) with each name in it written as the listing prints
  // its address. A name that is also hex digits, such as B, EA or F0, stays
  // as typed: a search for bytes means it more often.
  const asPrinted = (text) => (module === null ? text : text.replace(/[a-z_][a-z0-9_/]*(\.[0-7])?/g, (word) => {
    const form = /^[0-9a-f]+$/.test(word) ? undefined : printedForms().get(word);
    return form === undefined ? word : form;
  }));

  const isReady = () => module !== null;

  return { ready, isReady, lineFacts, registerName, asPrinted };
})();
