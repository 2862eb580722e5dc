// Browser tests: real Chromium (playwright-core, /usr/bin/chromium) against
// pages served over loopback HTTP with the shipped Content-Security-Policy.
// The global setup builds the specimen (vite.specimen.config.ts) into
// dist-specimen/ before any test runs, so the tests always see the current
// sources; no separate build step is needed.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    globalSetup: ['tests/browser/build-specimen.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
