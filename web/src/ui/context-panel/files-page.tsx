import { useMemo, type ReactElement } from 'react';
import { t, tn } from '../../i18n';
import { I } from '../../icons';
import type { SessionFile } from '../../App/types';
import { buildSessionTree, treeIndent } from '../panels-logic';

export interface FilesPageProps {
  sessionFiles: readonly SessionFile[];
  /** The path as shown, with "/" separators. */
  onOpenFile: (path: string) => void;
}

function copyText(text: string): void {
  try {
    void navigator.clipboard?.writeText(text).catch(() => {});
  } catch {
    // no clipboard: nothing to do
  }
}

/** The files the agent read or changed, as a folder tree. */
export function FilesPage({ sessionFiles, onOpenFile }: FilesPageProps): ReactElement {
  const nodes = useMemo(() => buildSessionTree(sessionFiles), [sessionFiles]);
  const count = nodes.filter((n) => n.kind === 'file').length;
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.filesTitle')}
        <span className="right">{count === 0 ? '—' : tn('contextPanel.filesCount', { count })}</span>
      </div>
      {count === 0 ? (
        <div className="ctx-empty">{t('contextPanel.noFilesMsg')}</div>
      ) : (
        <div className="tree">
          {nodes.map((n) =>
            n.kind === 'dir' ? (
              <div key={n.key} className="node" data-kind="dir" data-d={n.depth} style={{ paddingLeft: treeIndent(n.depth) }}>
                <I.folder className="ico" />
                <span className="nm">{n.name}/</span>
              </div>
            ) : (
              <div
                key={n.key}
                className="node"
                data-kind="file"
                data-d={n.depth}
                title={n.path}
                style={{ paddingLeft: treeIndent(n.depth) }}
              >
                <I.file className="ico" />
                <span className="node-text">
                  <span className="nm">{n.name}</span>
                  <span className="full-path">{n.path}</span>
                </span>
                <span
                  className="dot"
                  data-s={n.status}
                  title={n.status === 'm' ? t('contextPanel.fileModified') : t('contextPanel.fileInContext')}
                />
                <button
                  type="button"
                  className="tree-action"
                  title={t('contextPanel.openFile', { path: n.path })}
                  aria-label={t('contextPanel.openFile', { path: n.path })}
                  onClick={() => onOpenFile(n.path)}
                >
                  <I.file />
                </button>
                <button
                  type="button"
                  className="tree-action"
                  title={t('contextPanel.copyPath', { path: n.path })}
                  aria-label={t('contextPanel.copyPath', { path: n.path })}
                  onClick={() => copyText(n.path)}
                >
                  <I.copy />
                </button>
              </div>
            ),
          )}
        </div>
      )}
    </div>
  );
}
