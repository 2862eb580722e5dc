// The Vite config of a benchmark's page script: one unminified classic script that the
// runner injects into either engine (Chromium as a page script, the real window through
// WebDriver).
import { fileURLToPath } from 'node:url';
import { defineConfig, type UserConfig } from 'vite';

/** `entry` beside `configUrl` (the benchmark's vite.config.ts), built to dist/`entry`'s name in .js. */
export function pageScriptConfig(configUrl: string, entry: string): UserConfig {
  const out = entry.replace(/\.[^.]+$/, '.js');
  return defineConfig({
    root: fileURLToPath(new URL('.', configUrl)),
    base: './',
    logLevel: 'warn',
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      target: 'es2022',
      // Readable names in profiles; the engine runs unminified code as fast.
      minify: false,
      rolldownOptions: {
        input: fileURLToPath(new URL(`./${entry}`, configUrl)),
        // lucide-react's "use client" lines, pulled in by the state module, mean nothing here.
        onLog(level, log, handler) {
          if (log.code !== 'MODULE_LEVEL_DIRECTIVE') handler(level, log);
        },
        output: { entryFileNames: out, format: 'iife' },
      },
    },
  });
}
