// The left column of a tab: new chat, import, palette, workspace, saved sessions, footer links.
import { useCallback, useEffect, useRef, useState, type MouseEvent, type ReactElement } from 'react';
import { t } from '../../i18n';
import { I } from '../../icons';
import type { ExternalSessionApp, ExternalSessionSource, SessionInfo } from '../../protocol/types';
import { Shortcut } from '../shortcut';
import {
  anchorBelow,
  filterSessions,
  prettyName,
  relative,
  renameCommitTitle,
  workspaceLabel,
  type WorkdirAnchor,
} from '../sidebar-logic';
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
}

interface Rename {
  name: string;
  summary: string | undefined;
}

export function Sidebar(props: SidebarProps): ReactElement {
  const { sessions, activeName, workspaceDir, now = Date.now } = props;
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

  const deleteOpen = pendingDelete !== null;
  const importOpen = pendingImport !== null;

  useEffect(() => {
    if (!deleteOpen && !importOpen) return;
    const onDown = (e: globalThis.MouseEvent) => {
      const target = e.target instanceof Node ? e.target : null;
      if (deleteRef.current && !(target && deleteRef.current.contains(target))) setPendingDelete(null);
      if (importRef.current && !(target && importRef.current.contains(target))) setPendingImport(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      setPendingDelete(null);
      setPendingImport(null);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [deleteOpen, importOpen]);

  const editText = (text: string) => {
    renameTextRef.current = text;
    setRenameText(text);
  };

  const startRename = (s: SessionInfo) => {
    renameRef.current = { name: s.name, summary: s.summary };
    editText(s.summary?.trim() ?? '');
    setRenaming(s.name);
  };

  const leaveRename = () => {
    renameRef.current = null;
    setRenaming(null);
  };

  const commitRename = useCallback(() => {
    const cur = renameRef.current;
    if (!cur) return;
    const title = renameCommitTitle(renameTextRef.current, cur.summary);
    renameRef.current = null;
    setRenaming(null);
    if (title !== null) props.onRenameSession(cur.name, title);
  }, [props]);

  const openImport = (e: MouseEvent<HTMLButtonElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    props.onRefreshImportSources();
    setPendingImport({ x: r.right, y: r.bottom });
  };

  const openWorkdir = (e: MouseEvent<HTMLButtonElement>) => {
    props.onOpenWorkdir(anchorBelow(e.currentTarget.getBoundingClientRect()));
  };

  const shown = filterSessions(sessions, query);
  const nowMs = now();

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
            shown.map((s) => {
              const title = prettyName(s);
              const active = s.name === activeName;
              return (
                <SessionRow
                  key={s.name}
                  session={s}
                  title={title}
                  age={relative(s.mtime, nowMs)}
                  active={active}
                  editing={renaming === s.name}
                  editText={renameText}
                  onLoad={() => {
                    if (!active && renaming !== s.name) props.onLoadSession(s.name);
                  }}
                  onStartRename={() => startRename(s)}
                  onEditText={editText}
                  onCommitRename={commitRename}
                  onCancelRename={leaveRename}
                  onAskDelete={(x, y) => setPendingDelete({ name: s.name, title, x, y })}
                />
              );
            })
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
}
