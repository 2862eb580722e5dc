// Builds a benchmark's page script with the web package's own Vite and the
// benchmark's vite.config.ts beside its runner.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../web');
const fromWeb = createRequire(path.join(webDir, 'package.json'));

export function viteBuild(benchDir) {
  const viteBin = path.join(path.dirname(fromWeb.resolve('vite/package.json')), 'bin/vite.js');
  const built = spawnSync(process.execPath, [viteBin, 'build', '-c', path.join(benchDir, 'vite.config.ts')], {
    cwd: webDir,
    stdio: 'inherit',
    // The config is TypeScript beside a package.json without "type": "module"; Vite's own loader reads it fine.
    env: { ...process.env, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' },
  });
  if (built.status !== 0) throw new Error(`vite build failed (${built.status ?? built.signal})`);
}
