// A small HTTPS server for the updater's tests, on 127.0.0.1 and a free port.
//   node tests/https-server.mjs ROOT KEY.pem CERT.pem
// Serves the same paths over plain HTTP on a second port. Prints {"port": N, "httpPort": M}
// once both listen; ends when its standard input closes.
// Paths: /status/CODE answers CODE; /truncated/P announces P's full length and sends half;
// /unannounced/P sends P without a length;
// /redirect/P sends 302 to /P; /redirect-http/P sends 302 to P on the plain HTTP port;
// anything else is the file under ROOT.
import { readFileSync, existsSync, statSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:https';
import { join, normalize } from 'node:path';

const [root, keyFile, certFile] = process.argv.slice(2);

function file(rel) {
  const p = normalize(join(root, decodeURIComponent(rel)));
  if (!p.startsWith(normalize(root) + '/') || !existsSync(p) || !statSync(p).isFile()) return null;
  return readFileSync(p);
}

function handle(req, res) {
  const path = new URL(req.url, 'https://127.0.0.1').pathname;
  let m;
  if ((m = /^\/status\/(\d{3})$/.exec(path))) {
    res.writeHead(Number(m[1]), { 'Content-Type': 'text/plain' });
    res.end('status ' + m[1]);
  } else if ((m = /^\/redirect\/(.+)$/.exec(path))) {
    res.writeHead(302, { Location: '/' + m[1] });
    res.end();
  } else if ((m = /^\/redirect-http\/(.+)$/.exec(path))) {
    res.writeHead(302, { Location: `http://127.0.0.1:${plain.address().port}/${m[1]}` });
    res.end();
  } else if ((m = /^\/unannounced\/(.+)$/.exec(path))) {
    const body = file(m[1]);
    if (!body) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    res.end(body);
  } else if ((m = /^\/truncated\/(.+)$/.exec(path))) {
    const body = file(m[1]);
    if (!body) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    res.write(body.subarray(0, body.length >> 1), () => res.socket.destroy());
  } else {
    const body = file(path.slice(1));
    if (!body) return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    res.end(body);
  }
}

const server = createServer({ key: readFileSync(keyFile), cert: readFileSync(certFile) }, handle);
const plain = createHttpServer(handle);
let listening = 0;
const ready = () => {
  if (++listening < 2) return;
  process.stdout.write(JSON.stringify({ port: server.address().port, httpPort: plain.address().port }) + '\n');
};
server.listen(0, '127.0.0.1', ready);
plain.listen(0, '127.0.0.1', ready);
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
