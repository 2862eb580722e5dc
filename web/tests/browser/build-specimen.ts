import { fileURLToPath } from 'node:url';
import { build } from 'vite';

/** A development build of the interface: React's strict mode runs every effect twice there. */
export const DEV_DIST = fileURLToPath(new URL('../../dist-dev', import.meta.url));

export default async function buildSpecimen(): Promise<void> {
  // Vitest sets NODE_ENV to "test", which would give a development bundle.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  try {
    await build({
      configFile: fileURLToPath(new URL('../../vite.specimen.config.ts', import.meta.url)),
      mode: 'production',
      logLevel: 'error',
    });
    process.env.NODE_ENV = 'development';
    await build({
      configFile: fileURLToPath(new URL('../../vite.config.ts', import.meta.url)),
      mode: 'development',
      logLevel: 'error',
      build: { outDir: DEV_DIST, emptyOutDir: true, sourcemap: false, minify: false },
    });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
}
