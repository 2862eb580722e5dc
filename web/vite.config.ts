import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Workers have no document: the parser's entity decoder takes its build for workers there.
const decodeForWorkers = fileURLToPath(new URL('../node_modules/decode-named-character-reference/index.js', import.meta.url));

export default defineConfig({
  base: './',
  worker: {
    rolldownOptions: { output: { charset: 'ascii' } },
    plugins: () => [
      {
        name: 'worker-entity-decoder',
        enforce: 'pre' as const,
        resolveId: (id: string) => (id === 'decode-named-character-reference' ? decodeForWorkers : null),
      },
    ],
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
    assetsInlineLimit: 0,
    target: 'es2022',
    // Keep oklch() colours as written: every engine we ship on supports them.
    cssTarget: ['chrome111', 'safari16.4'],
    // ASCII scripts: WebKit holds a script with any other character as a 16-bit copy beside
    // its bytes, an ASCII one once at a byte a character.
    rolldownOptions: { output: { charset: 'ascii' } },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.{ts,tsx}', '../packages/core-utils/tests/**/*.test.ts'],
    exclude: ['tests/browser/**'],
    setupFiles: ['tests/setup-dictionaries.ts'],
    // Whole tabs are mounted and rendered in jsdom; on two busy cores that takes seconds.
    testTimeout: 60_000,
    // A worker that has not started within a minute fails its files: on a busy machine
    // fewer workers start sooner.
    maxWorkers: '50%',
  },
});
