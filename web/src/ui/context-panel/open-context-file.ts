// Opens a file of the context with the configured editor, else the system's default application.
import { invoke } from '../../platform';
import { openPath } from '../../platform/opener';
import type { Settings } from '../../App/types';
import { resolveContextPath } from '../panels-logic';

export interface OpenFileDeps {
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  openPath: (path: string) => Promise<void>;
}

const defaultDeps: OpenFileDeps = { invoke: (cmd, args) => invoke(cmd, args), openPath };

/** Failures (no such editor, no application for the file) are not reported. */
export async function openContextFile(
  settings: Pick<Settings, 'workspaceDir' | 'editor'> | null,
  path: string,
  deps: OpenFileDeps = defaultDeps,
): Promise<void> {
  const absolute = resolveContextPath(settings?.workspaceDir, path);
  const editor = (settings?.editor ?? '').trim();
  try {
    if (editor !== '') await deps.invoke('open_in_editor', { command: editor, path: absolute, line: null });
    else await deps.openPath(absolute);
  } catch {
    // nothing to show
  }
}
