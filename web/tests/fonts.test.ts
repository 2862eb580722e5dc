import { afterEach, describe, expect, it, vi } from 'vitest';
import { whenFacesReady } from '../src/fonts';

afterEach(() => vi.useRealTimers());

type Load = FontFaceSet['load'];

async function settledAfter(p: Promise<void>, ms: number): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(ms);
  return done;
}

describe('whenFacesReady', () => {
  it('waits for every face, whether it loads or fails', async () => {
    vi.useFakeTimers();
    const pending: Array<{ face: string; settle: () => void }> = [];
    const load = vi.fn((face: string) => {
      const failing = face.includes('Mono');
      return new Promise<FontFace[]>((resolve, reject) => {
        pending.push({ face, settle: () => (failing ? reject(new Error('bad face')) : resolve([])) });
      });
    });
    const ready = whenFacesReady({ load: load as unknown as Load }, ['400 1em A', '400 1em "A Mono"'], 10_000);
    expect(await settledAfter(ready, 0)).toBe(false);
    expect(load.mock.calls.map((c) => c[0])).toEqual(['400 1em A', '400 1em "A Mono"']);
    pending[1].settle();
    expect(await settledAfter(ready, 0)).toBe(false);
    pending[0].settle();
    expect(await settledAfter(ready, 0)).toBe(true);
  });

  it('does not hold the first render for a face that never loads, nor for a load that throws', async () => {
    vi.useFakeTimers();
    const hangs = whenFacesReady({ load: (() => new Promise(() => {})) as Load }, ['400 1em A'], 500);
    expect(await settledAfter(hangs, 499)).toBe(false);
    expect(await settledAfter(hangs, 1)).toBe(true);
    const refuse = (() => {
      throw new Error('no fonts');
    }) as Load;
    const throws = whenFacesReady({ load: refuse }, ['400 1em A'], 500);
    expect(await settledAfter(throws, 0)).toBe(true);
  });

  it('settles at once without a font set', async () => {
    await expect(whenFacesReady(undefined, ['400 1em A'])).resolves.toBeUndefined();
  });
});
