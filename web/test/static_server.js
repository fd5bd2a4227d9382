// A static server of one page on 127.0.0.1, run as a process of its own:
//   node static_server.js PAGE
// serves PAGE at "/" and at "/NAME", on a free port that it prints as its
// first line of output, until it is killed.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const pagePath = process.argv[2];
const server = http.createServer((request, response) => {
  if (request.url !== '/' && request.url !== `/${path.basename(pagePath)}`) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  fs.createReadStream(pagePath).pipe(response);
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`${server.address().port}\n`));
