// How the page finds its elements and writes numbers and listing text.
export const byId = (id) => document.getElementById(id);
export const count = (n) => n.toLocaleString('en-US');
export const hex4 = (value) => value.toString(16).padStart(4, '0');
export const textDecoder = new TextDecoder();
