// A loopback static file server for the browser tests and the benchmarks.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.map': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
};

/**
 * Serves `dir` on 127.0.0.1 at a free port; "/" is index.html. `options.post` (one or a
 * list) answers a POST to its own path with the JSON text it returns for the request's body;
 * `options.headers` go with every answer.
 */
export async function serveStatic(dir, options = {}) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://localhost').pathname);
    const file = normalize(join(root, pathname.endsWith('/') ? `${pathname}index.html` : pathname));
    const headers = { 'Cache-Control': 'no-store', ...options.headers };
    if (options.csp) headers['Content-Security-Policy'] = options.csp;
    const post = req.method === 'POST' ? [options.post ?? []].flat().find((p) => p.path === pathname) : undefined;
    if (post) {
      const chunks = [];
      for await (const c of req) chunks.push(c);
      const reply = await post.answer(Buffer.concat(chunks));
      res.writeHead(200, { ...headers, 'Content-Type': 'application/json' });
      res.end(reply);
      return;
    }
    try {
      if (file !== root && !file.startsWith(root + sep)) throw new Error('outside root');
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      res.writeHead(200, { ...headers, 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' });
      res.end('not found');
    }
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => ok());
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(() => ok());
      }),
  };
}
