// How the page finds its elements and writes numbers and listing text.
const byId = (id) => document.getElementById(id);
const count = (n) => n.toLocaleString('en-US');
const hex4 = (value) => value.toString(16).padStart(4, '0');
const textDecoder = new TextDecoder();
