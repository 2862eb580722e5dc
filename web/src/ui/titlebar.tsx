// The window's own title bar: panel toggles, brand, the More menu and the window controls.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { I, WinClose, WinMaximize, WinMinimize, WinRestore } from '../icons';
import { t, useLang } from '../i18n';
import { DRAG_REGION_ATTR, getCurrentWindow } from '../platform/window';
import { titleCrumb, zoomTitle } from './chrome-logic';
import { isMacPlatform, localizeShortcutText, Shortcut } from './shortcut';

export interface TitleBarProps {
  session: string;
  model?: string;
  leftOpen: boolean;
  rightOpen: boolean;
  onToggleLeft(): void;
  onToggleRight(): void;
  onOpenPalette(): void;
  /** Opens the settings dialog at its "general" page. */
  onOpenSettings(): void;
  onCopyMarkdown(): void;
  onExport(): void;
  onClear(): void;
  hasMessages: boolean;
}

const drag = { [DRAG_REGION_ATTR]: '' };

/** Tracks the window's maximised flag: read at mount and after every resize. */
function useMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    const win = getCurrentWindow();
    let alive = true;
    let unlisten: (() => void) | null = null;
    const read = () => {
      win.isMaximized().then(
        (m) => alive && setMaximized(m),
        () => {},
      );
    };
    read();
    win.onResized(read).then(
      (off) => (alive ? (unlisten = off) : off()),
      () => {},
    );
    return () => {
      alive = false;
      unlisten?.();
    };
  }, []);
  return maximized;
}

/** A window-control button: acts on the primary press and keeps it from the drag region. */
function CtrlButton(props: { className: string; label: string; onPress(): void; children: ReactNode }) {
  const press = (e: ReactMouseEvent) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    props.onPress();
  };
  return (
    <button type="button" className={props.className} title={props.label} aria-label={props.label} onMouseDown={press}>
      {props.children}
    </button>
  );
}

const ignore = (p: Promise<void>) => p.catch(() => {});

function WindowControls({ mac, maximized }: { mac: boolean; maximized: boolean }) {
  const win = getCurrentWindow();
  const close = () => ignore(win.close());
  const minimize = () => ignore(win.minimize());
  const zoom = () => ignore(win.toggleMaximize());
  if (mac) {
    return (
      <div className="mac-controls" role="group" aria-label={t('app.titlebar.windowControls')}>
        <CtrlButton className="mac-ctrl close" label={t('app.titlebar.close')} onPress={close}>
          <WinClose size={5} />
        </CtrlButton>
        <CtrlButton className="mac-ctrl minimize" label={t('app.titlebar.minimize')} onPress={minimize}>
          <WinMinimize size={5} />
        </CtrlButton>
        <CtrlButton className="mac-ctrl zoom" label={zoomTitle(maximized)} onPress={zoom}>
          {maximized ? <WinRestore size={5.5} /> : <WinMaximize size={5.5} />}
        </CtrlButton>
      </div>
    );
  }
  return (
    <div className="win-controls" role="group" aria-label={t('app.titlebar.windowControls')}>
      <CtrlButton className="win-ctrl" label={t('app.titlebar.minimize')} onPress={minimize}>
        <WinMinimize />
      </CtrlButton>
      <CtrlButton className="win-ctrl" label={zoomTitle(maximized)} onPress={zoom}>
        {maximized ? <WinRestore /> : <WinMaximize />}
      </CtrlButton>
      <CtrlButton className="win-ctrl close" label={t('app.titlebar.close')} onPress={close}>
        <WinClose />
      </CtrlButton>
    </div>
  );
}

function MoreMenu(props: TitleBarProps) {
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (e.target instanceof Node && wrapRef.current?.contains(e.target)) return;
      setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);

  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const noMessages = !props.hasMessages;

  return (
    <div ref={wrapRef} style={{ position: 'relative', display: 'flex', height: '100%' }}>
      <button
        type="button"
        className="iconbtn"
        title={t('app.titlebar.more')}
        aria-label={t('app.titlebar.more')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <I.more />
      </button>
      {open && (
        <div
          className="popup"
          role="menu"
          style={{ position: 'absolute', top: 'calc(100% + 6px)', right: 0, bottom: 'auto', left: 'auto', width: 220 }}
        >
          <MenuRow icon={<I.search />} label={t('app.titlebar.commandPalette')} onChoose={choose(props.onOpenPalette)}>
            <Shortcut keys={['mod', 'K']} className="kb" />
          </MenuRow>
          <MenuRow icon={<I.copy />} label={t('app.titlebar.copyMd')} disabled={noMessages} onChoose={choose(props.onCopyMarkdown)} />
          <MenuRow icon={<I.download />} label={t('app.titlebar.exportMd')} disabled={noMessages} onChoose={choose(props.onExport)} />
          <MenuRow icon={<I.x />} label={t('app.titlebar.clearChat')} onChoose={choose(props.onClear)} />
          <MenuRow icon={<I.cog />} label={t('app.titlebar.settings')} onChoose={choose(props.onOpenSettings)}>
            <Shortcut keys={['mod', ',']} className="kb" />
          </MenuRow>
        </div>
      )}
    </div>
  );
}

function MenuRow(props: { icon: ReactNode; label: string; disabled?: boolean; onChoose(): void; children?: ReactNode }) {
  return (
    <button
      type="button"
      className="popup-item"
      role="menuitem"
      disabled={props.disabled}
      style={props.disabled ? { opacity: 0.5 } : undefined}
      onClick={props.disabled ? undefined : props.onChoose}
    >
      <span className="ico">{props.icon}</span>
      <span className="nm">{props.label}</span>
      {props.children}
    </button>
  );
}

export function TitleBar(props: TitleBarProps) {
  useLang();
  const mac = isMacPlatform();
  const maximized = useMaximized();
  return (
    <header className="titlebar">
      <div className="tb-left">
        {mac && <WindowControls mac maximized={maximized} />}
        <button
          type="button"
          className="iconbtn"
          title={localizeShortcutText(t('app.titlebar.sidebar'))}
          aria-label={localizeShortcutText(t('app.titlebar.sidebar'))}
          data-on={props.leftOpen ? 'true' : undefined}
          onClick={props.onToggleLeft}
        >
          <I.panel_l size={14} />
        </button>
      </div>
      <div className="tb-meta" {...drag}>
        <div className="brand" {...drag}>
          <span className="mark" />
          <span className="brand-name">Varnosil</span>
        </div>
        {props.session !== '' && (
          <div className="crumbs" {...drag}>
            <span className="sep">/</span>
            <span className="cur">{titleCrumb(props.model)}</span>
          </div>
        )}
      </div>
      <div className="grow" {...drag} />
      <div className="tb-right">
        <button
          type="button"
          className="iconbtn"
          title={t('app.titlebar.contextPanel')}
          aria-label={t('app.titlebar.contextPanel')}
          data-on={props.rightOpen ? 'true' : undefined}
          onClick={props.onToggleRight}
        >
          <I.panel_r size={14} />
        </button>
        <MoreMenu {...props} />
        {!mac && <WindowControls mac={false} maximized={maximized} />}
      </div>
    </header>
  );
}
