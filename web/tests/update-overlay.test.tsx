import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../src/platform/updater';
import {
  applyDownloadEvent,
  formatBytes,
  updateStatusText,
  UpdateOverlay,
  type UpdateProgress,
} from '../src/ui/update-overlay';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [3 * 1024 ** 2, '3.0 MB'],
    [1.5 * 1024 ** 3, '1.50 GB'],
  ])('%i bytes', (n, text) => expect(formatBytes(n)).toBe(text));
});

describe('install progress', () => {
  it('sums the chunks of a download and shows its share', () => {
    let p = applyDownloadEvent(null, { event: 'Started', data: { contentLength: 3 * 1024 ** 2 } });
    p = applyDownloadEvent(p, { event: 'Progress', data: { chunkLength: 1024 } });
    p = applyDownloadEvent(p, { event: 'Progress', data: { chunkLength: 512 } });
    expect(p).toEqual({ downloaded: 1536, total: 3 * 1024 ** 2 });
    expect(updateStatusText('installing', p)).toBe('Downloading · 1.5 KB / 3.0 MB (0%)');
    expect(applyDownloadEvent(p, { event: 'Finished' })).toEqual({ downloaded: 3 * 1024 ** 2, total: 3 * 1024 ** 2 });
  });

  it('without an announced length shows only what has come', () => {
    let p = applyDownloadEvent(null, { event: 'Started', data: { contentLength: null } });
    p = applyDownloadEvent(p, { event: 'Progress', data: { chunkLength: 1536 } });
    expect(updateStatusText('installing', p)).toBe('Downloading · 1.5 KB');
    expect(applyDownloadEvent(p, { event: 'Finished' })).toEqual(p);
  });

  it('counts events without a usable number as nothing', () => {
    const events = [
      { event: 'Started', data: { contentLength: 'soon' } },
      { event: 'Progress', data: {} },
      { event: 'Progress', data: { chunkLength: Number.NaN } },
      { event: 'Progress', data: { chunkLength: 2048 } },
      { event: 'Progress', data: { chunkLength: -5 } },
    ] as unknown as DownloadEvent[];
    const p = events.reduce<UpdateProgress | null>(applyDownloadEvent, null);
    expect(p).toEqual({ downloaded: 2048, total: null });
    expect(updateStatusText('installing', p)).toBe('Downloading · 2.0 KB');
    expect(formatBytes(Number.NaN)).toBe('0 B');
  });

  it.each([
    ['idle', null, 'Click to install & restart'],
    ['installing', null, 'Installing…'],
    ['error', { downloaded: 5, total: 10 }, 'Installation failed'],
  ] as const)('status %s', (status, progress, text) => expect(updateStatusText(status, progress)).toBe(text));
});

describe('UpdateOverlay', () => {
  it('offers Install and Later, both disabled while installing', () => {
    const onInstall = vi.fn();
    const onDismiss = vi.fn();
    const { rerender } = render(
      <UpdateOverlay version="0.54.0" currentVersion="0.53.0" status="idle" progress={null} onInstall={onInstall} onDismiss={onDismiss} />,
    );
    expect(screen.getByText('New version available · 0.53.0 → 0.54.0')).toBeTruthy();
    fireEvent.click(screen.getByText('Install'));
    fireEvent.click(screen.getByText('Later'));
    expect([onInstall.mock.calls.length, onDismiss.mock.calls.length]).toEqual([1, 1]);
    rerender(
      <UpdateOverlay
        version="0.54.0"
        currentVersion="0.53.0"
        status="installing"
        progress={{ downloaded: 512, total: 1024 }}
        onInstall={onInstall}
        onDismiss={onDismiss}
      />,
    );
    expect((screen.getByText('Install') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText('Later') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByRole('meter').getAttribute('aria-valuenow')).toBe('50');
  });
});
