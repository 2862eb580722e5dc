// Headless Chromium for the benchmarks: Debian's build with the browser tests' launch flags,
// and the browser tests' static file server.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../web');
const fromWeb = createRequire(path.join(webDir, 'package.json'));

export const CHROMIUM = '/usr/bin/chromium';
/** Headless as root on a closed network: no sandbox, no background traffic. */
export const CHROMIUM_ARGS = fromWeb('./tests/browser/chromium-args.json');
export { serveStatic } from '../web/tests/browser/static-server.mjs';
