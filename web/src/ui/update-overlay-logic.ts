// The update banner's state: its status, the download's progress and their text.
import { t } from '../i18n';
import type { DownloadEvent } from '../platform/updater';

export type UpdateStatus = 'idle' | 'installing' | 'error';

export interface UpdateProgress {
  downloaded: number;
  total: number | null;
}

/** A byte count from an event: a finite number of 0 or more, else none. */
function byteCount(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : null;
}

export function formatBytes(bytes: number): string {
  const n = byteCount(bytes) ?? 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 ** 2) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 ** 3) return `${(n / 1024 ** 2).toFixed(1)} MB`;
  return `${(n / 1024 ** 3).toFixed(2)} GB`;
}

/** The share downloaded, 0 to 1, when the total is known and above 0. */
export function ratioOf(p: UpdateProgress | null): number | null {
  if (!p || p.total === null || !(p.total > 0)) return null;
  return Math.min(1, p.downloaded / p.total);
}

export function updateStatusText(status: UpdateStatus, progress: UpdateProgress | null): string {
  if (status === 'error') return t('app.update.failed');
  if (status === 'idle') return t('app.update.clickToInstall');
  if (!progress) return t('app.update.installing');
  const ratio = ratioOf(progress);
  if (ratio === null) return t('app.update.downloadingUnknown', { downloaded: formatBytes(progress.downloaded) });
  return t('app.update.downloading', {
    downloaded: formatBytes(progress.downloaded),
    total: formatBytes(progress.total ?? 0),
    pct: Math.round(ratio * 100),
  });
}

/** The progress after one download event. */
export function applyDownloadEvent(p: UpdateProgress | null, e: DownloadEvent): UpdateProgress | null {
  switch (e.event) {
    case 'Started':
      return { downloaded: 0, total: byteCount(e.data?.contentLength) };
    case 'Progress':
      return { downloaded: (p?.downloaded ?? 0) + (byteCount(e.data?.chunkLength) ?? 0), total: p?.total ?? null };
    case 'Finished':
      return p && p.total !== null ? { ...p, downloaded: p.total } : p;
  }
}
