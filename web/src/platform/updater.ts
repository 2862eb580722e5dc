// The updater: check the update feed, then download, verify and install the offered release.
// The native side remembers what the last check offered; the page never names an address.
import { invoke, listen } from './index';

export interface Update {
  version: string;
  currentVersion: string;
  /** Release notes, when the feed has them. */
  body?: string;
  /** Publication date as the feed writes it, when it has one. */
  date?: string;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** Resolves with the offered update, or null when the running version is the newest. */
export function check(): Promise<Update | null> {
  return invoke<Update | null>('plugin:updater|check', {});
}

let channelSeq = 0;

/**
 * Downloads and installs the update the last check offered, reporting progress to `onEvent`
 * (Started, Progress for every chunk, Finished once the download is complete). Resolves
 * once the new version is installed; rejects with the error text.
 */
export async function downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void> {
  channelSeq += 1;
  const channel = `updater://progress/${channelSeq}`;
  let finished = false;
  let onFinished: (() => void) | null = null;
  const unlisten = await listen<DownloadEvent>(channel, ({ payload }) => {
    onEvent(payload);
    if (payload.event === 'Finished') {
      finished = true;
      onFinished?.();
    }
  });
  try {
    await invoke<null>('plugin:updater|download_and_install', { onEvent: channel });
    // Events and the answer travel separately: a successful install always sent Finished,
    // so wait for it before the listener goes away.
    if (!finished) await new Promise<void>((resolve) => (onFinished = resolve));
  } finally {
    unlisten();
  }
}
