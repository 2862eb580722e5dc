// The sidebar's drawing, memoised: it redraws when its data or its own state change.
import { memo, useCallback, useDeferredValue, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { t, useLang } from '../../i18n';
import { I } from '../../icons';
import type { ExternalSessionApp, ExternalSessionSource, SessionInfo } from '../../protocol/types';
import { Shortcut } from '../shortcut';
import { anchorAtCorner, anchorBelowElement } from '../popover';
import {
  buildSessionIndex,
  relative,
  renameCommitTitle,
  searchSessionIndex,
  workspaceLabel,
  type SessionEntry,
  type WorkdirAnchor,
} from '../sidebar-logic';
import { VirtualList } from '../virtual-list';
import { DeletePopover, type PendingDelete } from './DeletePopover';
import { ImportPopover, type BrowseSessionFile, type ImportSessionRequest } from './ImportPopover';
import { SessionRow } from './SessionRow';

export interface SidebarProps {
  /** In the agent's order. */
  sessions: readonly SessionInfo[];
  /** The last list of import sources; empty until the first answer. */
  importSources: readonly ExternalSessionApp[];
  /** The session loaded in this tab. */
  activeName?: string;
  workspaceDir?: string;
  onNewChat: () => void;
  onLoadSession: (name: string) => void;
  onDeleteSession: (name: string) => void;
  onRenameSession: (name: string, title: string) => void;
  onRefreshImportSources: () => void;
  onImportDetectedSessions: (sources: ExternalSessionSource[]) => void;
  onImportSession: (request: ImportSessionRequest) => void;
  onOpenWorkdir: (anchor: WorkdirAnchor) => void;
  onOpenSettings: () => void;
  onOpenRules: () => void;
  onOpenCommands: () => void;
  onOpenAbout: () => void;
  /** Milliseconds since 1970; the system clock unless given. */
  now?: () => number;
  /** File panel of the custom import; the dialog plugin's open panel unless given. */
  browseSessionFile?: BrowseSessionFile;
  /** False while the tab is hidden: its popovers close. Default true. */
  active?: boolean;
}

interface Rename {
  id: string;
  name: string;
  summary: string | undefined;
}

/** Expected height of a session row before it is measured, in CSS px. */
const ROW_ESTIMATE = 52;

export const SidebarView = memo(function SidebarView(props: SidebarProps): ReactElement {
  const { sessions, activeName, workspaceDir, now = Date.now, active = true } = props;
  const lang = useLang();
  const [query, setQuery] = useState('');
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [pendingImport, setPendingImport] = useState<{ x: number; y: number } | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState('');
  // The row in rename mode as the event handlers see it, so that a blur
  // after Enter or Escape does not commit a second time.
  const renameRef = useRef<Rename | null>(null);
  const renameTextRef = useRef('');
  const deleteRef = useRef<HTMLDivElement>(null);
  const importRef = useRef<HTMLDivElement>(null);

  const index = useMemo(() => buildSessionIndex(sessions), [sessions, lang]);
  const byId = useMemo(() => new Map(index.map((e) => [e.id, e])), [index]);
  // The field answers at once; the list follows in work that a next key can interrupt.
  const listQuery = useDeferredValue(query);
  const shown = useMemo(() => searchSessionIndex(index, listQuery), [index, listQuery]);
  const rowKey = useCallback((i: number) => shown[i].id, [shown]);
  const latest = useRef({ byId, activeName, renaming, props });
  latest.current = { byId, activeName, renaming, props };

  const deleteOpen = pendingDelete !== null;
  const importOpen = pendingImport !== null;

  useEffect(() => {
    if (active) return;
    setPendingDelete(null);
    setPendingImport(null);
  }, [active]);

  useEffect(() => {
    if (!deleteOpen && !importOpen) return;
    const onDown = (e: globalThis.MouseEvent) => {
      const target = e.target instanceof Node ? e.target : null;
      if (deleteRef.current && !(target && deleteRef.current.contains(target))) setPendingDelete(null);
      if (importRef.current && !(target && importRef.current.contains(target))) setPendingImport(null);
    };
    // Capture phase: the Escape that closes a popover does nothing else.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      setPendingDelete(null);
      setPendingImport(null);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [deleteOpen, importOpen]);

  const editText = useCallback((text: string) => {
    renameTextRef.current = text;
    setRenameText(text);
  }, []);

  const startRename = useCallback(
    (id: string) => {
      const entry = latest.current.byId.get(id);
      if (!entry) return;
      renameRef.current = { id, name: entry.session.name, summary: entry.session.summary };
      editText(entry.session.summary?.trim() ?? '');
      setRenaming(id);
    },
    [editText],
  );

  const leaveRename = useCallback(() => {
    renameRef.current = null;
    setRenaming(null);
  }, []);

  const commitRename = useCallback(() => {
    const cur = renameRef.current;
    if (!cur) return;
    const title = renameCommitTitle(renameTextRef.current, cur.summary);
    renameRef.current = null;
    setRenaming(null);
    if (title !== null) latest.current.props.onRenameSession(cur.name, title);
  }, []);

  const loadRow = useCallback((id: string) => {
    const { byId: rows, activeName: loaded, renaming: editing, props: p } = latest.current;
    const entry = rows.get(id);
    if (!entry || entry.session.name === loaded || editing === id) return;
    p.onLoadSession(entry.session.name);
  }, []);

  const askDelete = useCallback((id: string, x: number, y: number) => {
    const entry = latest.current.byId.get(id);
    if (entry) setPendingDelete({ id, name: entry.session.name, title: entry.title, x, y });
  }, []);

  const openImport = (e: MouseEvent<HTMLButtonElement>) => {
    const corner = anchorAtCorner(e.currentTarget);
    props.onRefreshImportSources();
    setPendingImport({ x: corner.left, y: corner.top ?? 0 });
  };

  const openWorkdir = (e: MouseEvent<HTMLButtonElement>) => {
    props.onOpenWorkdir(anchorBelowElement(e.currentTarget));
  };

  const nowMs = now();
  const renderRow = (i: number) => {
    const entry: SessionEntry = shown[i];
    const s = entry.session;
    const editing = renaming === entry.id;
    return (
      <SessionRow
        id={entry.id}
        name={s.name}
        title={entry.title}
        messageCount={s.messageCount}
        age={relative(s.mtime, nowMs)}
        active={s.name === activeName}
        editing={editing}
        editText={editing ? renameText : ''}
        onLoad={loadRow}
        onStartRename={startRename}
        onEditText={editText}
        onCommitRename={commitRename}
        onCancelRename={leaveRename}
        onAskDelete={askDelete}
      />
    );
  };

  return (
    <aside className="sidebar">
      <div className="side-head">
        <button type="button" className="new-btn" onClick={props.onNewChat}>
          <I.plus />
          <span>{t('sidebarPanel.newChat')}</span>
          <Shortcut keys={['mod', 'N']} />
        </button>
        <button
          type="button"
          className="icon-btn"
          title={t('sidebarPanel.importSessions')}
          aria-label={t('sidebarPanel.importSessions')}
          onClick={openImport}
        >
          <I.upload />
        </button>
        <button
          type="button"
          className="icon-btn"
          title={t('sidebarPanel.commandPalette')}
          aria-label={t('sidebarPanel.commandPalette')}
          onClick={props.onOpenCommands}
        >
          <I.history />
        </button>
      </div>

      <div className="side-workspace">
        <button
          type="button"
          className="workspace-btn"
          title={
            workspaceDir
              ? t('sidebarPanel.switchWorkspace', { workspace: workspaceDir })
              : t('sidebarPanel.pickWorkspace')
          }
          onClick={openWorkdir}
        >
          <span className="ico">
            <I.folder />
          </span>
          <span className="body">
            <span className="label">{t('sidebarPanel.workspace')}</span>
            <span className="name">{workspaceLabel(workspaceDir)}</span>
          </span>
          <I.chev />
        </button>
      </div>

      <div className="search-row">
        <div className="input">
          <I.search />
          <input
            type="text"
            value={query}
            placeholder={t('sidebarPanel.searchSessions')}
            aria-label={t('sidebarPanel.searchSessions')}
            onChange={(e) => setQuery(e.target.value)}
          />
          <Shortcut keys={['mod', 'K']} />
        </div>
      </div>

      <div className="session-list">
        <div className="side-section">
          <div className="label">
            <span>{t('sidebarPanel.recent')}</span>
            <span className="count">{shown.length}</span>
          </div>
          {sessions.length === 0 ? (
            <div className="empty">{t('sidebarPanel.noSessions')}</div>
          ) : shown.length === 0 ? (
            <div className="empty">{t('sidebarPanel.noMatches')}</div>
          ) : (
            <VirtualList
              count={shown.length}
              getKey={rowKey}
              estimateSize={ROW_ESTIMATE}
              scroller={(list) => list.closest('.session-list')}
              renderRow={renderRow}
            />
          )}
        </div>
      </div>

      <div className="side-foot">
        <button type="button" className="row" onClick={props.onOpenRules}>
          <span className="ico">
            <I.shield />
          </span>
          <span>{t('sidebarPanel.approvalRules')}</span>
        </button>
        <button type="button" className="row" onClick={props.onOpenAbout}>
          <span className="ico">
            <I.help />
          </span>
          <span>{t('about.sidebarLabel')}</span>
        </button>
        <button type="button" className="row" onClick={props.onOpenSettings}>
          <span className="ico">
            <I.cog />
          </span>
          <span>{t('sidebarPanel.settings')}</span>
          <span className="right">
            <Shortcut keys={['mod', ',']} />
          </span>
        </button>
      </div>

      {pendingDelete && (
        <DeletePopover
          pending={pendingDelete}
          popoverRef={deleteRef}
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => {
            props.onDeleteSession(pendingDelete.name);
            setPendingDelete(null);
          }}
        />
      )}
      {pendingImport && (
        <ImportPopover
          x={pendingImport.x}
          y={pendingImport.y}
          sources={props.importSources}
          popoverRef={importRef}
          onClose={() => setPendingImport(null)}
          onRefresh={props.onRefreshImportSources}
          onImportDetected={props.onImportDetectedSessions}
          onImportSession={props.onImportSession}
          browse={props.browseSessionFile}
        />
      )}
    </aside>
  );
});
