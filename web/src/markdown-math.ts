// KaTeX with its stylesheet and fonts, loaded the first time a reply holds maths.
import { useEffect, useSyncExternalStore } from 'react';
import type { Root } from 'hast';
import { VFile } from 'vfile';
import type { MathTypesetter } from './markdown-blocks';

/** Bounded sizes and expansions; `trust` stays off so no command can make links or classes. */
export const KATEX_OPTIONS = { throwOnError: false, maxSize: 50, maxExpand: 200, trust: false } as const;

let typesetter: MathTypesetter | undefined;
let loading: Promise<MathTypesetter> | undefined;
const listeners = new Set<() => void>();

/** Loads KaTeX once; resolves with the typesetter. A failed load is tried again next time. */
export function loadMath(): Promise<MathTypesetter> {
  loading ??= Promise.all([import('rehype-katex'), import('katex/dist/katex.min.css')]).then(
    ([mod]) => {
      const transform = mod.default(KATEX_OPTIONS) as (tree: Root, file: VFile) => void;
      typesetter = (tree) => transform(tree, new VFile());
      for (const l of listeners) l();
      return typesetter;
    },
    (error: unknown) => {
      loading = undefined;
      console.error('maths typesetting failed to load', error);
      throw error;
    },
  );
  return loading;
}

function subscribe(onChange: () => void): () => void {
  listeners.add(onChange);
  return () => listeners.delete(onChange);
}

const current = (): MathTypesetter | undefined => typesetter;

/** The typesetter once loaded; asks for it when `needed`. */
export function useMathTypesetter(needed: boolean): MathTypesetter | undefined {
  const value = useSyncExternalStore(subscribe, current, current);
  useEffect(() => {
    if (needed && !value) loadMath().catch(() => undefined);
  }, [needed, value]);
  return value;
}
