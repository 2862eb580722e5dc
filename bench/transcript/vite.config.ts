// Bundles the transcript benchmark's page script (page.js with the shared seeded
// generator) into one classic script that run.mjs injects into either engine.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: here,
  base: './',
  logLevel: 'warn',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    rolldownOptions: {
      input: fileURLToPath(new URL('./page.js', import.meta.url)),
      output: { entryFileNames: 'page.js', format: 'iife' },
    },
  },
});
