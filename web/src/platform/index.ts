// The native channel: command invocation and event subscription. The injected page script
// defines the one internal entry point; nothing else in the interface touches it.

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

interface IpcEntry {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent<unknown>) => void): Promise<number>;
  /** Each payload alone (a stand-in channel may leave it out). */
  listenPayloads?(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): void;
}

function entry(): IpcEntry {
  const ipc = (globalThis as unknown as { __VARNOSIL_IPC__?: IpcEntry }).__VARNOSIL_IPC__;
  if (!ipc) throw new Error('native channel unavailable');
  return ipc;
}

/** True when the page runs inside the application's window. */
export function isNative(): boolean {
  return (globalThis as unknown as { __VARNOSIL_IPC__?: IpcEntry }).__VARNOSIL_IPC__ !== undefined;
}

/**
 * Invokes a native command. Resolves with its JSON result; rejects with the error string.
 * ArrayBuffer, typed-array and Blob arguments travel as a request body beside the JSON and
 * reach the command as bytes.
 */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return entry().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e instanceof Error ? e.message : String(e));
  }
}

/** Subscribes to a native event; resolves once the listener is in place. */
export async function listen<T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<UnlistenFn> {
  const ipc = entry();
  return unlistener(ipc, event, await ipc.listen(event, handler as (e: NativeEvent<unknown>) => void));
}

/**
 * Subscribes to a native event's payloads: `handler` gets each payload alone, with no event
 * record made around it (for events that come by the thousand).
 */
export async function listenPayloads<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  const ipc = entry();
  const bare = handler as (payload: unknown) => void;
  const id = ipc.listenPayloads
    ? await ipc.listenPayloads(event, bare)
    : await ipc.listen(event, (e) => bare(e.payload));
  return unlistener(ipc, event, id);
}

function unlistener(ipc: IpcEntry, event: string, id: number): UnlistenFn {
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    ipc.unlisten(event, id);
  };
}
