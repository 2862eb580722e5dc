// Builds the stylesheet specimen (specimen/) into dist-specimen/ with the
// shipped build settings, for the browser tests. Never part of dist/.
import { fileURLToPath } from 'node:url';
import { defineConfig, mergeConfig } from 'vite';
import shipped from './vite.config.ts';

export const SPECIMEN_ROOT = fileURLToPath(new URL('./specimen', import.meta.url));
export const SPECIMEN_OUT = fileURLToPath(new URL('./dist-specimen', import.meta.url));

export default mergeConfig(
  shipped,
  defineConfig({
    root: SPECIMEN_ROOT,
    publicDir: false,
    build: {
      outDir: SPECIMEN_OUT,
      emptyOutDir: true,
    },
  }),
);
