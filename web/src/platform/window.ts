// The current window's operations and its resized event.
import { invoke, listen, type UnlistenFn } from './index';

/** Marks an element as a window drag region: pressing and dragging there moves the window. */
export const DRAG_REGION_ATTR = 'data-varnosil-drag-region';

export interface WindowSize {
  width: number;
  height: number;
}

export interface AppWindow {
  close(): Promise<void>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isMaximized(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  /** Also called when the maximised state changes. */
  onResized(handler: (e: { payload: WindowSize }) => void): Promise<UnlistenFn>;
}

const call = <T>(cmd: string) => invoke<T>(`plugin:window|${cmd}`, {});

const current: AppWindow = {
  close: () => call<void>('close'),
  minimize: () => call<void>('minimize'),
  toggleMaximize: () => call<void>('toggle_maximize'),
  isMaximized: () => call<boolean>('is_maximized'),
  isFocused: () => call<boolean>('is_focused'),
  onResized: (handler) => listen<WindowSize>('window:resized', handler),
};

export function getCurrentWindow(): AppWindow {
  return current;
}
