// The dialog plugin's native open and save panels, modal to the window.
import { invoke } from './index';

export interface DialogFilter {
  name: string;
  /** Without the dot: "png", "jsonl". */
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

/** One path, a list of paths with `multiple: true`, or null when cancelled. */
export type OpenDialogReturn<T extends OpenDialogOptions> = T['multiple'] extends true
  ? string[] | null
  : string | null;

export function open<T extends OpenDialogOptions>(options?: T): Promise<OpenDialogReturn<T>> {
  return invoke<OpenDialogReturn<T>>('plugin:dialog|open', { options: options ?? {} });
}

/** The chosen path (overwriting an existing file was confirmed in the panel), or null. */
export function save(options?: SaveDialogOptions): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options: options ?? {} });
}
