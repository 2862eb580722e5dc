import { memo, useCallback, useMemo, type ReactElement } from 'react';
import { t, tn } from '../../i18n';
import { I } from '../../icons';
import type { SessionFile } from '../../App/types';
import { buildSessionTree, treeIndent, type TreeNode } from '../panels-logic';
import { VirtualList } from '../virtual-list';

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

/** Expected height of a tree row before it is measured, in CSS px. */
const ROW_ESTIMATE = 34;

/** The files the agent read or changed, as a folder tree; only the rows in view are drawn. */
export const FilesPage = memo(function FilesPage({ sessionFiles, onOpenFile }: FilesPageProps): ReactElement {
  const { nodes, count } = useMemo(() => {
    const tree = buildSessionTree(sessionFiles);
    return { nodes: tree, count: tree.reduce((n, node) => (node.kind === 'file' ? n + 1 : n), 0) };
  }, [sessionFiles]);
  const renderRow = useCallback((i: number) => <TreeRow node={nodes[i]} onOpenFile={onOpenFile} />, [nodes, onOpenFile]);
  const rowKey = useCallback((i: number) => nodes[i].key, [nodes]);
  const rowGroup = useCallback((i: number) => nodes[i]?.kind ?? 'file', [nodes]);
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.filesTitle')}
        <span className="right">{count === 0 ? '—' : tn('contextPanel.filesCount', { count })}</span>
      </div>
      {count === 0 ? (
        <div className="ctx-empty">{t('contextPanel.noFilesMsg')}</div>
      ) : (
        <VirtualList
          className="tree"
          count={nodes.length}
          getKey={rowKey}
          estimateSize={ROW_ESTIMATE}
          sizeGroup={rowGroup}
          scroller={(list) => list.closest('.ctx-body')}
          renderRow={renderRow}
        />
      )}
    </div>
  );
});

const TreeRow = memo(function TreeRow({ node: n, onOpenFile }: { node: TreeNode; onOpenFile: (path: string) => void }): ReactElement {
  if (n.kind === 'dir') {
    return (
      <div className="node" data-kind="dir" data-d={n.depth} style={{ paddingLeft: treeIndent(n.depth) }}>
        <I.folder className="ico" />
        <span className="nm">{n.name}/</span>
      </div>
    );
  }
  return (
    <div className="node" data-kind="file" data-d={n.depth} title={n.path} style={{ paddingLeft: treeIndent(n.depth) }}>
      <I.file className="ico" />
      <span className="node-text">
        <span className="nm">{n.name}</span>
        <span className="full-path">{n.path}</span>
      </span>
      <span className="dot" data-s={n.status} title={n.status === 'm' ? t('contextPanel.fileModified') : t('contextPanel.fileInContext')} />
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
  );
});
