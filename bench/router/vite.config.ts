// Bundles the router benchmark page: main.ts with the router and reducer it imports.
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
    // Readable names in profiles; the engine runs unminified code as fast.
    minify: false,
    rolldownOptions: {
      input: fileURLToPath(new URL('./main.ts', import.meta.url)),
      // lucide-react's "use client" lines, pulled in by the state module, mean nothing here.
      onLog(level, log, handler) {
        if (log.code !== 'MODULE_LEVEL_DIRECTIVE') handler(level, log);
      },
      // One classic script: the real window runs it through WebDriver, Chromium as a page script.
      output: { entryFileNames: 'main.js', format: 'iife', inlineDynamicImports: true },
    },
  },
});
