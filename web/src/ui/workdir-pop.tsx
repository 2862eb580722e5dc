// The workspace picker: recent folders with a filter, and the system folder panel.
import { useEffect, useRef, useState, type ReactElement } from 'react';
import { t } from '../i18n';
import { I } from '../icons';
import { open as openDialog, type OpenDialogOptions } from '../platform/dialog';
import { Shortcut } from './shortcut';
import { lastPathComponent, pickerPaths, pickerPosition, type WorkdirAnchor } from './sidebar-logic';

export { anchorAbove, anchorBelow, type WorkdirAnchor } from './sidebar-logic';

/** Milliseconds between opening the picker and focusing its search field. */
export const WORKDIR_FOCUS_DELAY_MS = 40;

export interface WorkdirPopProps {
  open: boolean;
  onClose: () => void;
  /** The settings' recent workspaces in the agent's order; empty before the first settings. */
  recent: readonly string[];
  /** The tab's workspace folder. */
  current?: string;
  anchor?: WorkdirAnchor;
  onPick: (path: string) => void;
  onBrowse: () => void;
}

export function WorkdirPop(props: WorkdirPopProps): ReactElement | null {
  // Mounted afresh on every opening, so the query starts empty.
  return props.open ? <WorkdirPopBody {...props} /> : null;
}

function WorkdirPopBody({ onClose, recent, current, anchor, onPick, onBrowse }: WorkdirPopProps): ReactElement {
  const [query, setQuery] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  const paths = pickerPaths(recent, current, query);

  useEffect(() => {
    const timer = setTimeout(() => searchRef.current?.focus(), WORKDIR_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [onClose]);

  const pickRow = (path: string) => {
    if (path !== current) onPick(path);
    onClose();
  };

  return (
    <div
      className="wd-mask"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className="wd-pop"
        role="dialog"
        aria-label={t('workdir.title')}
        style={{ position: 'fixed', ...pickerPosition(anchor) }}
      >
        <div className="wd-head">
          <I.folder />
          <span>{t('workdir.title')}</span>
          <Shortcut keys={['mod', 'O']} />
        </div>
        <input
          ref={searchRef}
          className="wd-search"
          type="text"
          value={query}
          placeholder={t('workdir.searchPlaceholder')}
          aria-label={t('workdir.searchPlaceholder')}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' || paths.length === 0) return;
            e.preventDefault();
            onPick(paths[0]);
            onClose();
          }}
        />
        <div className="wd-list">
          {paths.length === 0 ? (
            <div className="wd-empty">{t('workdir.empty')}</div>
          ) : (
            paths.map((path) => (
              <button
                key={path}
                type="button"
                className="wd-row"
                title={path}
                aria-current={path === current ? 'true' : undefined}
                onClick={() => pickRow(path)}
              >
                <span className="ic">
                  <I.folder />
                </span>
                <span className="b">
                  <span className="p">{lastPathComponent(path)}</span>
                  <span className="br">{path}</span>
                </span>
                <span className="pin">{path === current && <I.check />}</span>
              </button>
            ))
          )}
        </div>
        <div className="wd-foot">
          <button
            type="button"
            className="btn"
            onClick={() => {
              onBrowse();
              onClose();
            }}
          >
            <I.plus />
            {t('workdir.browse')}
          </button>
        </div>
      </div>
    </div>
  );
}

/** Opens the system's folder panel. */
export type OpenFolderPanel = (options: OpenDialogOptions & { multiple: false }) => Promise<string | null>;

/**
 * The folder choice behind "Browse local…" and every other workspace switch:
 * `onChosen` gets the folder the user picked; a cancel does nothing.
 */
export async function pickWorkspace(
  current: string | undefined,
  onChosen: (path: string) => void,
  openPanel: OpenFolderPanel = openDialog,
): Promise<void> {
  try {
    const picked = await openPanel({
      directory: true,
      multiple: false,
      title: t('workdir.title'),
      ...(current ? { defaultPath: current } : {}),
    });
    if (typeof picked === 'string' && picked !== '') onChosen(picked);
  } catch (e) {
    console.error('pickWorkspace failed', e);
  }
}
