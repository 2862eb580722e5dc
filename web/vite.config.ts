import { defineConfig } from 'vitest/config';

export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: true,
    assetsInlineLimit: 0,
    target: 'es2022',
    // Keep oklch() colours as written: every engine we ship on supports them.
    cssTarget: ['chrome111', 'safari16.4'],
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
