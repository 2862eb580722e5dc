import { act, cleanup, render, screen } from '@testing-library/react';
import { useEffect, useState, type ComponentType } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { lazyView } from '../src/lazy-view';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

let mounts = 0;
function Counter({ label }: { label: string }) {
  const [n, setN] = useState(0);
  useEffect(() => {
    mounts++;
  }, []);
  return (
    <button onClick={() => setN(n + 1)}>
      {label} {n}
    </button>
  );
}

describe('lazyView', () => {
  it('draws nothing until the code is in, then the component, never mounting it again', async () => {
    mounts = 0;
    const code = deferred<ComponentType<{ label: string }>>();
    const { View } = lazyView(() => code.promise);
    const { rerender } = render(<View label="a" />);
    expect(document.body.textContent).toBe('');
    await act(async () => code.resolve(Counter));
    act(() => screen.getByRole('button').click());
    rerender(<View label="b" />);
    expect(screen.getByRole('button').textContent).toBe('b 1');
    expect(mounts).toBe(1);
  });

  it('draws in the same render once preloaded, loading the code once', async () => {
    const load = vi.fn(async () => Counter);
    const { View, preload } = lazyView(load);
    await Promise.all([preload(), preload()]);
    render(<View label="now" />);
    expect(screen.getByRole('button').textContent).toBe('now 0');
    expect(load).toHaveBeenCalledOnce();
  });

  it('tries a failed preload again at the first use', async () => {
    const load = vi
      .fn<() => Promise<ComponentType<{ label: string }>>>()
      .mockRejectedValueOnce(new Error('offline'))
      .mockResolvedValue(Counter);
    const { View, preload } = lazyView(load);
    await expect(preload()).rejects.toThrow('offline');
    render(<View label="later" />);
    expect(await screen.findByRole('button')).toHaveProperty('textContent', 'later 0');
    expect(load).toHaveBeenCalledTimes(2);
  });
});
