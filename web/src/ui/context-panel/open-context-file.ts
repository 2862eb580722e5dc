// Opens a file with the configured editor, else the system's default application.
import { invoke } from '../../platform';
import { openPath } from '../../platform/opener';
import type { Settings } from '../../App/types';
import { resolveAgainstWorkspace } from '../../markdown-links';

export interface OpenFileDeps {
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
  openPath: (path: string) => Promise<void>;
}

const defaultDeps: OpenFileDeps = { invoke: (cmd, args) => invoke(cmd, args), openPath };

/** The editor command (trimmed) when one is set, else the default application; rejects when that fails. */
export function openWithEditor(
  editor: string | undefined,
  path: string,
  line: number | undefined,
  deps: OpenFileDeps = defaultDeps,
): Promise<unknown> {
  const command = (editor ?? '').trim();
  if (command !== '') return deps.invoke('open_in_editor', { command, path, line: line ?? null });
  return deps.openPath(path);
}

/** A file of the context, made absolute against the workspace; failures are not reported. */
export async function openContextFile(
  settings: Pick<Settings, 'workspaceDir' | 'editor'> | null,
  path: string,
  deps: OpenFileDeps = defaultDeps,
): Promise<void> {
  try {
    await openWithEditor(settings?.editor, resolveAgainstWorkspace(path, settings?.workspaceDir || undefined), undefined, deps);
  } catch {
    // nothing to show
  }
}
