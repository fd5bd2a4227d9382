// What an instruction's operands mean, from vespin's own instruction table:
// vespin's WebAssembly module exports vespin_instruction_fact, which this
// page calls in an instance of its own. That function calls nothing of the
// C runtime, so the module's imports are stubs that would only throw.
const instructionFacts = (() => {
  const roles = ['code', 'direct', 'bit'];
  let fact = null;

  // The module's exports have short names; its loader names each one.
  function exportedFunction() {
    const loader = byId('vespin-module').textContent;
    const name = /Module\["_vespin_instruction_fact"\]=Module\["asm"\]\["(\w+)"\]/.exec(loader)[1];
    const stub = () => { throw new Error('the page runs no C runtime'); };
    const imports = new Proxy({}, { get: () => new Proxy({}, { get: () => stub }) });
    return new WebAssembly.Instance(new WebAssembly.Module(workers.wasmOf('vespin')), imports).exports[name];
  }

  // The instruction `opcode` at `address` with its next two bytes: its
  // length and its operands that name addresses, each { role, offset,
  // length, address }, where offset and length place its digits in the
  // instruction text. Roles: 'code' (a target), 'direct', 'bit'.
  function of(address, opcode, second, third) {
    fact = fact || exportedFunction();
    const head = fact(address, opcode, second, third, 0);
    const operands = [];
    for (let i = 1; i <= head >> 8; ++i) {
      const packed = fact(address, opcode, second, third, i);
      operands.push({ role: roles[packed >> 24], offset: (packed >> 16) & 31, length: (packed >> 21) & 7, address: packed & 0xffff });
    }
    return { byteCount: head & 0xff, operands };
  }

  return { of };
})();
