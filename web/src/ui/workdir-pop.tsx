// The workspace picker: recent folders with a filter, and the system folder panel.
import { memo, useCallback, useEffect, useRef, useState, type ReactElement } from 'react';
import { t } from '../i18n';
import { I } from '../icons';
import { open as openDialog, type OpenDialogOptions } from '../platform/dialog';
import { Shortcut } from './shortcut';
import { useFocusTrap } from './focus-trap';
import { usePopoverPlacement } from './popover';
import { lastPathComponent, pickerAnchor, pickerPaths, type WorkdirAnchor } from './sidebar-logic';
import { useStableCallbacks } from './stable-props';
import { VirtualList } from './virtual-list';

export type { WorkdirAnchor } from './sidebar-logic';

/** Expected height of a folder row before it is measured, in CSS px. */
const ROW_ESTIMATE = 48;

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
  /** False while the tab is hidden: an open picker closes. Default true. */
  active?: boolean;
}

export function WorkdirPop(props: WorkdirPopProps): ReactElement | null {
  const stable = useStableCallbacks(props);
  const { open, active = true, onClose } = stable;
  useEffect(() => {
    if (open && !active) onClose();
  }, [open, active, onClose]);
  // Mounted afresh on every opening, so the query starts empty.
  return open && active ? <WorkdirPopBody {...stable} /> : null;
}

const WorkdirPopBody = memo(function WorkdirPopBody({ onClose, recent, current, anchor, onPick, onBrowse }: WorkdirPopProps): ReactElement {
  const [query, setQuery] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  const popRef = useRef<HTMLDivElement>(null);
  const paths = pickerPaths(recent, current, query);
  const pos = usePopoverPlacement(popRef, pickerAnchor(anchor), `${paths.length === 0}:${Math.min(paths.length, 8)}`);
  useFocusTrap(popRef);

  useEffect(() => {
    const timer = setTimeout(() => searchRef.current?.focus(), WORKDIR_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  // Capture phase: the Escape that closes the picker does nothing else.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  const pickRow = useCallback(
    (path: string) => {
      if (path !== current) onPick(path);
      onClose();
    },
    [current, onPick, onClose],
  );

  return (
    <div
      className="wd-mask"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={popRef} className="wd-pop" role="dialog" aria-modal="true" aria-label={t('workdir.title')} style={{ position: 'fixed', ...pos }}>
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
            <VirtualList
              count={paths.length}
              getKey={(i) => `${i}:${paths[i]}`}
              estimateSize={ROW_ESTIMATE}
              renderRow={(i) => <WorkdirRow path={paths[i]} current={paths[i] === current} onPick={pickRow} />}
            />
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
});

const WorkdirRow = memo(function WorkdirRow({
  path,
  current,
  onPick,
}: {
  path: string;
  current: boolean;
  onPick: (path: string) => void;
}): ReactElement {
  return (
    <button type="button" className="wd-row" title={path} aria-current={current ? 'true' : undefined} onClick={() => onPick(path)}>
      <span className="ic">
        <I.folder />
      </span>
      <span className="b">
        <span className="p">{lastPathComponent(path)}</span>
        <span className="br">{path}</span>
      </span>
      <span className="pin">{current && <I.check />}</span>
    </button>
  );
});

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
