// Names of the standard 8051 and 8052 special function registers, and of the
// bits of those whose address is a multiple of 8, as the manuals give them;
// a port bit without a name of its own is the port and bit number.
const registerNames = (() => {
  const registers = {
    0x80: 'P0', 0x81: 'SP', 0x82: 'DPL', 0x83: 'DPH', 0x87: 'PCON', 0x88: 'TCON', 0x89: 'TMOD',
    0x8a: 'TL0', 0x8b: 'TL1', 0x8c: 'TH0', 0x8d: 'TH1', 0x90: 'P1', 0x98: 'SCON', 0x99: 'SBUF',
    0xa0: 'P2', 0xa8: 'IE', 0xb0: 'P3', 0xb8: 'IP', 0xc8: 'T2CON', 0xca: 'RCAP2L', 0xcb: 'RCAP2H',
    0xcc: 'TL2', 0xcd: 'TH2', 0xd0: 'PSW', 0xe0: 'ACC', 0xf0: 'B',
  };
  const bits = {
    0x88: ['IT0', 'IE0', 'IT1', 'IE1', 'TR0', 'TF0', 'TR1', 'TF1'],
    0x90: ['T2', 'T2EX'],
    0x98: ['RI', 'TI', 'RB8', 'TB8', 'REN', 'SM2', 'SM1', 'SM0'],
    0xa8: ['EX0', 'ET0', 'EX1', 'ET1', 'ES', 'ET2', '', 'EA'],
    0xb0: ['RXD', 'TXD', 'INT0', 'INT1', 'T0', 'T1', 'WR', 'RD'],
    0xb8: ['PX0', 'PT0', 'PX1', 'PT1', 'PS', 'PT2'],
    0xc8: ['CP/RL2', 'C/T2', 'TR2', 'EXEN2', 'TCLK', 'RCLK', 'EXF2', 'TF2'],
    0xd0: ['P', '', 'OV', 'RS0', 'RS1', 'F0', 'AC', 'CY'],
  };

  function bit(address) {
    const register = registers[address & 0xf8];
    if (!register) return null;
    const own = (bits[address & 0xf8] || [])[address & 7];
    const place = `${register}.${address & 7}`;
    return own ? `${own} (${place})` : place;
  }

  // The name of a direct ('direct') or bit ('bit') address, or null.
  const of = (role, address) => (role === 'direct' ? registers[address] || null : role === 'bit' ? bit(address) : null);

  return { of };
})();
