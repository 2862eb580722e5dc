// The system clipboard as the native side reads it.

/** An image from the clipboard; `bytes` is null when it was larger than the limit asked. */
export interface ClipboardImage {
  type: string;
  size: number;
  bytes: Uint8Array | Blob | null;
}

interface ClipboardEntry {
  clipboardImage(limit: number): Promise<ClipboardImage | null>;
}

/**
 * The image on the system clipboard, or null when it holds none; its bytes only when it
 * is at most `limit` bytes. Undefined outside the application's window.
 */
export function nativeClipboardImage(): ((limit: number) => Promise<ClipboardImage | null>) | undefined {
  const ipc = (globalThis as unknown as { __VARNOSIL_IPC__?: Partial<ClipboardEntry> }).__VARNOSIL_IPC__;
  const read = ipc?.clipboardImage;
  return typeof read === 'function' ? (limit) => read.call(ipc, limit) : undefined;
}
