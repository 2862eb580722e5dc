// Import of sessions from other applications: all detected ones, or one file.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactElement, type RefObject } from 'react';
import { t, tn } from '../../i18n';
import { I } from '../../icons';
import { open as openDialog } from '../../platform/dialog';
import type { ExternalSessionApp, ExternalSessionSource } from '../../protocol/types';
import { reconcileImportSelection, toggleImportSource } from '../sidebar-logic';
import { usePopoverPlacement } from '../popover';

export interface ImportSessionRequest {
  source: ExternalSessionSource;
  path: string;
  /** Present only when a name was given. */
  name?: string;
}

/** Asks the user for a session file; null or an empty text when cancelled. */
export type BrowseSessionFile = () => Promise<string | null>;

export const browseSessionFile: BrowseSessionFile = () =>
  openDialog({
    multiple: false,
    directory: false,
    filters: [{ name: 'JSONL', extensions: ['jsonl', 'json'] }],
  });

type Mode = 'detected' | 'custom';

export function ImportPopover({
  x,
  y,
  sources,
  popoverRef,
  onClose,
  onRefresh,
  onImportDetected,
  onImportSession,
  browse = browseSessionFile,
}: {
  x: number;
  y: number;
  sources: readonly ExternalSessionApp[];
  popoverRef: RefObject<HTMLDivElement | null>;
  onClose: () => void;
  onRefresh: () => void;
  onImportDetected: (sources: ExternalSessionSource[]) => void;
  onImportSession: (request: ImportSessionRequest) => void;
  browse?: BrowseSessionFile;
}): ReactElement {
  const [mode, setMode] = useState<Mode>('detected');
  const [selected, setSelected] = useState<ExternalSessionSource[]>(() => reconcileImportSelection([], sources));
  const [source, setSource] = useState<ExternalSessionSource>('claude');
  const [path, setPath] = useState('');
  const [name, setName] = useState('');
  const pathRef = useRef<HTMLInputElement>(null);
  const seenSources = useRef(sources);
  const pos = usePopoverPlacement(popoverRef, { left: x, top: y }, `${mode}:${sources.length}`);

  useEffect(() => {
    if (seenSources.current === sources) return;
    seenSources.current = sources;
    setSelected((prev) => reconcileImportSelection(prev, sources));
  }, [sources]);

  useEffect(() => {
    if (mode === 'custom') pathRef.current?.focus();
  }, [mode]);

  const toggle = (app: ExternalSessionApp) => {
    if (!app.available) return;
    setSelected((prev) => toggleImportSource(prev, app.source));
  };

  const continueDetected = () => {
    if (selected.length === 0) return;
    onImportDetected(selected);
    onClose();
  };

  const submitCustom = () => {
    const p = path.trim();
    if (p === '') return;
    const n = name.trim();
    onImportSession(n === '' ? { source, path: p } : { source, path: p, name: n });
    onClose();
  };

  const browseFile = async () => {
    try {
      const picked = await browse();
      if (typeof picked === 'string' && picked !== '') setPath(picked);
    } catch (e) {
      console.error('session import browse failed', e);
    }
  };

  const submitOnEnter = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      submitCustom();
    }
  };

  const on = (flag: boolean) => (flag ? 'true' : undefined);

  return (
    <div
      ref={popoverRef}
      className="session-import-popover"
      role="dialog"
      aria-modal="true"
      aria-label={t('sidebarPanel.importSessions')}
      style={{ position: 'fixed', ...pos }}
    >
      <div className="head">
        <span>{t('sidebarPanel.importSessions')}</span>
        <button type="button" className="close" aria-label={t('sidebarPanel.cancel')} onClick={onClose}>
          <I.x />
        </button>
      </div>
      <div className="import-tabs">
        <button type="button" data-on={on(mode === 'detected')} onClick={() => setMode('detected')}>
          {t('sidebarPanel.importDetected')}
        </button>
        <button type="button" data-on={on(mode === 'custom')} onClick={() => setMode('custom')}>
          {t('sidebarPanel.importCustom')}
        </button>
      </div>

      {mode === 'detected' ? (
        <>
          <div className="import-detected-head">
            <span>{t('sidebarPanel.importFoundApps')}</span>
            <button
              type="button"
              className="refresh"
              title={t('sidebarPanel.refresh')}
              aria-label={t('sidebarPanel.refresh')}
              onClick={onRefresh}
            >
              <I.refresh />
            </button>
          </div>
          <div className="import-app-list">
            {sources.length === 0 ? (
              <div className="import-empty">{t('sidebarPanel.importScanning')}</div>
            ) : (
              sources.map((app) => {
                const isOn = app.available && selected.includes(app.source);
                return (
                  <button
                    key={app.source}
                    type="button"
                    className="import-app-row"
                    data-disabled={on(!app.available)}
                    aria-disabled={!app.available}
                    aria-pressed={isOn}
                    onClick={() => toggle(app)}
                  >
                    <span className="app-icon">{app.source === 'claude' ? <I.terminal /> : <I.bot />}</span>
                    <span className="app-body">
                      <span className="app-name">{app.label}</span>
                      <span className="app-meta">
                        {app.available
                          ? tn('sidebarPanel.importSessionCount', { count: app.sessionCount })
                          : t('sidebarPanel.importNotFound')}
                      </span>
                    </span>
                    <span className="switch" data-on={on(isOn)} />
                  </button>
                );
              })
            )}
          </div>
          <div className="hint">{t('sidebarPanel.importPrivacyHint')}</div>
          <div className="actions">
            <button type="button" className="cancel" onClick={onClose}>
              {t('sidebarPanel.cancel')}
            </button>
            <button type="button" className="confirm" disabled={selected.length === 0} onClick={continueDetected}>
              {t('sidebarPanel.continue')}
            </button>
          </div>
        </>
      ) : (
        <>
          <div className="field">
            <span className="label">{t('sidebarPanel.importSource')}</span>
            <div className="seg">
              <button type="button" data-on={on(source === 'claude')} onClick={() => setSource('claude')}>
                {t('sidebarPanel.importFromClaude')}
              </button>
              <button type="button" data-on={on(source === 'codex')} onClick={() => setSource('codex')}>
                {t('sidebarPanel.importFromCodex')}
              </button>
            </div>
          </div>
          <div className="field">
            <span className="label">{t('sidebarPanel.importPath')}</span>
            <div className="path-row">
              <input
                ref={pathRef}
                type="text"
                value={path}
                placeholder={t('sidebarPanel.importPath')}
                aria-label={t('sidebarPanel.importPath')}
                onChange={(e) => setPath(e.target.value)}
                onKeyDown={submitOnEnter}
              />
              <button type="button" onClick={() => void browseFile()}>
                {t('sidebarPanel.browse')}
              </button>
            </div>
          </div>
          <div className="field">
            <span className="label">{t('sidebarPanel.importName')}</span>
            <input
              type="text"
              value={name}
              placeholder={t('sidebarPanel.importNamePlaceholder')}
              aria-label={t('sidebarPanel.importName')}
              onChange={(e) => setName(e.target.value)}
              onKeyDown={submitOnEnter}
            />
          </div>
          <div className="actions">
            <button type="button" className="cancel" onClick={onClose}>
              {t('sidebarPanel.cancel')}
            </button>
            <button type="button" className="confirm" disabled={path.trim() === ''} onClick={submitCustom}>
              <I.upload />
              {t('sidebarPanel.importConfirm')}
            </button>
          </div>
        </>
      )}
    </div>
  );
}
