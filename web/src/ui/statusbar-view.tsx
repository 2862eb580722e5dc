// The status bar's drawing, memoised: it redraws when its data or its menu change.
import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactElement, type RefObject } from 'react';
import { t, type TKey } from '../i18n';
import { I } from '../icons';
import type { Balance, JobInfo, Settings, UsageStats } from '../App/types';
import { THEME_STYLES, themeForStyle, type Currency, type Theme, type ThemeStyle } from '../theme';
import { localizeShortcutText } from './shortcut';
import {
  apiHost,
  apiTooltip,
  balanceText,
  cacheHitRate,
  connectionState,
  formatMoney,
  runningCount,
  tokenCount,
  tokenLabel,
} from './panels-logic';
import { anchorAboveElement } from './popover';
import { workspaceLabel, type WorkdirAnchor } from './sidebar-logic';

export interface StatusBarProps {
  settings: Settings | null;
  balance: Balance | null;
  usage: UsageStats;
  busy: boolean;
  ready: boolean;
  currency: Currency;
  theme: Theme;
  themeStyle: ThemeStyle;
  jobs: readonly JobInfo[];
  jobsOpen: boolean;
  onToggleJobs: () => void;
  onSetThemeStyle: (style: ThemeStyle) => void;
  onToggleCurrency: () => void;
  onOpenSettings: () => void;
  onOpenWorkdir: (anchor: WorkdirAnchor) => void;
  /** False while the tab is hidden: the colour-style menu closes. Default true. */
  active?: boolean;
}

const STATE_KEY: Record<ReturnType<typeof connectionState>, TKey> = {
  offline: 'statusbar.offline',
  busy: 'statusbar.busy',
  online: 'statusbar.online',
};

export const STYLE_NAME_KEY: Record<ThemeStyle, TKey> = {
  graphite: 'statusbar.themeStyleGraphite',
  sandstone: 'statusbar.themeStyleSandstone',
  porcelain: 'statusbar.themeStylePorcelain',
  midnight: 'statusbar.themeStyleMidnight',
};

/**
 * Segments without room wrap onto the bar's hidden second line. Those are made inert, so
 * that Tab skips them and nothing reads them; they come back when the bar widens.
 */
function useSegmentsGiveWay(bar: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const mark = () => {
      const segs = el.querySelectorAll<HTMLElement>(':scope > .seg');
      const top = segs[0]?.offsetTop ?? 0;
      for (const seg of segs) seg.toggleAttribute('inert', seg.offsetTop > top);
    };
    // The bar's width and each segment's own width decide what fits.
    const observer = new ResizeObserver(mark);
    observer.observe(el);
    for (const child of el.children) observer.observe(child);
    return () => observer.disconnect();
  });
}

export const StatusBarView = memo(function StatusBarView(props: StatusBarProps): ReactElement {
  const { settings, usage, ready, busy, jobs, active = true } = props;
  const [menuOpen, setMenuOpen] = useState(false);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const barRef = useRef<HTMLElement>(null);
  useSegmentsGiveWay(barRef);

  useEffect(() => {
    if (!active) setMenuOpen(false);
  }, [active]);

  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (menuRef.current?.contains(target) || triggerRef.current?.contains(target))) return;
      setMenuOpen(false);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [menuOpen]);

  const state = connectionState(ready, busy);
  const running = runningCount(jobs);
  const workspace = settings?.workspaceDir ?? '';
  const effort = settings?.reasoningEffort || 'high';

  return (
    <>
      <footer ref={barRef} className="statusbar">
        <div className="seg" title={apiTooltip(settings?.baseUrl)}>
          <span className={ready ? 'sw' : 'sw warn'} />
          <span>{apiHost(settings?.baseUrl)}</span>
          <span className="v">{t(STATE_KEY[state])}</span>
        </div>
        <div className="seg" title={t('statusbar.cacheHit')}>
          <I.zap style={{ color: 'var(--accent)' }} />
          {t('statusbar.cache')}
          <span className="v acc">{cacheHitRate(usage)}%</span>
        </div>
        <div className="seg">
          <I.cpu />
          {t('statusbar.tokens')}
          <span className="v">{tokenLabel(tokenCount(usage))}</span>
        </div>
        <div className="seg">
          <I.coin />
          {t('statusbar.thisTurn')}
          <span className="v ok">{formatMoney(usage.totalCostUsd, props.currency)}</span>
        </div>
        <span className="grow" />
        <button
          type="button"
          className={props.jobsOpen ? 'seg jobs active' : 'seg jobs'}
          title={localizeShortcutText(t('statusbar.jobsTip'))}
          onClick={props.onToggleJobs}
        >
          <I.cpu />
          {t('statusbar.jobs')}
          <span className={running > 0 ? 'v acc' : 'v'}>{running}</span>
        </button>
        {workspace !== '' && (
          <button
            type="button"
            className="seg"
            title={t('statusbar.switchWorkspace', { workspace })}
            onClick={(e) => props.onOpenWorkdir(anchorAboveElement(e.currentTarget))}
          >
            <I.folder />
            <span className="v">{workspaceLabel(workspace, 'ws')}</span>
          </button>
        )}
        <button type="button" className="seg" title={`model · effort ${effort}`} onClick={props.onOpenSettings}>
          <I.brain style={{ color: 'var(--violet)' }} />
          <span className="v vio">{settings?.model || '—'}</span>
          <span>{effort}</span>
        </button>
        <button type="button" className="seg" title={t('statusbar.switchCurrency')} onClick={props.onToggleCurrency}>
          <I.coin />
          {t('statusbar.balance')}
          <span className="v ok">{balanceText(props.balance)}</span>
        </button>
        <button
          ref={triggerRef}
          type="button"
          className={menuOpen ? 'seg theme-trigger active' : 'seg theme-trigger'}
          title={t('statusbar.switchTheme')}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((v) => !v)}
        >
          {props.theme === 'dark' ? <I.moon /> : <I.sun />}
          <span>{t(STYLE_NAME_KEY[props.themeStyle])}</span>
        </button>
      </footer>
      {menuOpen && (
        <div ref={menuRef} className="theme-pop" role="menu" aria-label={t('settings.themeStyle')}>
          <div className="theme-pop-head">
            <span className="tt">{t('settings.themeStyle')}</span>
            <span className="ss">{t('statusbar.switchTheme')}</span>
          </div>
          <div className="theme-pop-list">
            {THEME_STYLES.map((style) => {
              const on = style === props.themeStyle;
              return (
                <button
                  key={style}
                  type="button"
                  role="menuitemradio"
                  aria-checked={on}
                  className="theme-pop-item"
                  data-style={style}
                  data-on={on ? 'true' : undefined}
                  onClick={() => {
                    props.onSetThemeStyle(style);
                    setMenuOpen(false);
                  }}
                >
                  <span className="style-swatches">
                    <span />
                    <span />
                    <span />
                  </span>
                  <span>
                    <span className="nm">{t(STYLE_NAME_KEY[style])}</span>
                    <span className="md">
                      {themeForStyle(style) === 'dark' ? t('statusbar.themeDark') : t('statusbar.themeLight')}
                    </span>
                  </span>
                  {on ? <I.check /> : <span />}
                </button>
              );
            })}
          </div>
        </div>
      )}
    </>
  );
});
