import { fileURLToPath } from 'node:url';
import { build } from 'vite';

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
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
}
