// Props whose callbacks keep one identity for the life of the component, so that a
// memoised child compares only the data.
import { useLayoutEffect, useRef } from 'react';

type AnyFn = (...args: never[]) => unknown;

/**
 * The same props with every function replaced by a stable proxy that calls the latest
 * function given under that name.
 */
export function useStableCallbacks<T extends object>(props: T): T {
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const proxies = useRef(new Map<string, AnyFn>());
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(props)) {
    if (typeof value !== 'function') {
      out[key] = value;
      continue;
    }
    let proxy = proxies.current.get(key);
    if (!proxy) {
      proxy = (...args: never[]) => {
        const fn = (latest.current as Record<string, unknown>)[key];
        return typeof fn === 'function' ? (fn as AnyFn)(...args) : undefined;
      };
      proxies.current.set(key, proxy);
    }
    out[key] = proxy;
  }
  return out as T;
}
