// The opener plugin: web, mail and telephone addresses and files opened with the system's
// handlers. Addresses other than http and https are refused; a program is revealed in its
// folder instead of being run.
import { invoke } from './index';

/** Opens the address in the system's browser. */
export function openUrl(url: string | URL): Promise<void> {
  return invoke<null>('plugin:opener|open_url', { url: String(url) }).then(() => undefined);
}

/** Opens a file or folder with its default application. */
export function openPath(path: string): Promise<void> {
  return invoke<null>('plugin:opener|open_path', { path }).then(() => undefined);
}

/** Shows the item in the system's file manager (or opens its folder). */
export function revealItemInDir(path: string): Promise<void> {
  return invoke<null>('plugin:opener|reveal_item_in_dir', { path }).then(() => undefined);
}
