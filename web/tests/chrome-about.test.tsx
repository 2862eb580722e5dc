import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AboutModal } from '../src/ui/about';

interface Pending {
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

/** A stand-in for the native channel: update checks wait until the test answers them. */
function fakeNative() {
  const checks: Pending[] = [];
  const opened: string[] = [];
  let openFails = false;
  (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__ = {
    invoke: (cmd: string, args?: { url?: string }) => {
      if (cmd === 'plugin:updater|check') return new Promise((resolve, reject) => checks.push({ resolve, reject }));
      if (cmd === 'plugin:opener|open_url') {
        opened.push(args!.url!);
        return openFails ? Promise.reject('no browser') : Promise.resolve(null);
      }
      return Promise.reject(`unexpected ${cmd}`);
    },
    listen: () => Promise.resolve(1),
    unlisten: () => {},
  };
  return {
    checks,
    opened,
    failOpens: () => (openFails = true),
  };
}

let native: ReturnType<typeof fakeNative>;
beforeEach(() => {
  native = fakeNative();
});
afterEach(() => {
  cleanup();
  delete (globalThis as { __VARNOSIL_IPC__?: unknown }).__VARNOSIL_IPC__;
});

const checkButton = () => document.querySelector('.about-check') as HTMLButtonElement;
const status = () => document.querySelector('.about-status');

describe('AboutModal update check', () => {
  it.each([
    ['no update', (p: Pending) => p.resolve(null), 'about-status ok', 'Up to date (0.53.0)'],
    [
      'an update',
      (p: Pending) => p.resolve({ version: '0.54.0', currentVersion: '0.53.0' }),
      'about-status warn',
      'Update available: 0.54.0',
    ],
    ['a failure', (p: Pending) => p.reject('feed unreachable'), 'about-status err', 'Check failed: feed unreachable'],
  ])('%s', async (_, answer, className, text) => {
    render(<AboutModal onClose={() => {}} />);
    expect(status()).toBeNull();
    fireEvent.click(checkButton());
    expect(checkButton().textContent).toBe('Checking…');
    expect(checkButton().disabled).toBe(true);
    expect(status()).toBeNull();
    await act(async () => answer(native.checks[0]));
    expect(status()!.className).toBe(className);
    expect(status()!.textContent).toContain(text);
    expect(checkButton().disabled).toBe(false);
    expect(checkButton().textContent).toBe('Check for updates');
  });

  it('checks again on the next click, clearing the last result meanwhile', async () => {
    render(<AboutModal onClose={() => {}} />);
    fireEvent.click(checkButton());
    await act(async () => native.checks[0].reject(new Error('timeout')));
    fireEvent.click(checkButton());
    expect(status()).toBeNull();
    await act(async () => native.checks[1].resolve(null));
    expect(status()!.textContent).toBe('Up to date (0.53.0)');
  });

  it('reports the version it is given', async () => {
    render(<AboutModal onClose={() => {}} version="1.2.3" />);
    expect(document.querySelector('.about-value')!.textContent).toBe('1.2.3');
    fireEvent.click(checkButton());
    await act(async () => native.checks[0].resolve(null));
    expect(status()!.textContent).toBe('Up to date (1.2.3)');
  });
});

describe('AboutModal', () => {
  it('opens the project page and, when outdated, the releases page; failures to open are ignored', async () => {
    native.failOpens();
    render(<AboutModal onClose={() => {}} />);
    fireEvent.click(screen.getByText('varnosil/desktop'));
    fireEvent.click(checkButton());
    await act(async () => native.checks[0].resolve({ version: '0.54.0', currentVersion: '0.53.0' }));
    fireEvent.click(screen.getByText('View releases'));
    await act(async () => {});
    expect(native.opened).toEqual([
      'https://code.varnosil.dev/varnosil/desktop',
      'https://code.varnosil.dev/varnosil/desktop/releases',
    ]);
    expect(screen.getByText('Update available: 0.54.0')).toBeTruthy();
  });

  it('closes on the mask, the close button and Escape, but not on a click inside', () => {
    const onClose = vi.fn();
    render(<AboutModal onClose={onClose} />);
    fireEvent.click(document.querySelector('.about-modal')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.about-mask')!);
    fireEvent.click(screen.getByLabelText('Close'));
    const esc = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true });
    window.dispatchEvent(esc);
    expect(esc.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(3);
  });
});
