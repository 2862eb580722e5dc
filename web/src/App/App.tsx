// The root of the interface: starts the agent, keeps the tabs the agent announces, routes
// every agent line to its tab and owns the application-wide keys.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { markNextFrame } from '../first-frame';
import { t } from '../i18n';
import { lazyView } from '../lazy-view';
import { invoke } from '../platform';
import { relaunch } from '../platform/process';
import { check as checkForUpdate, downloadAndInstall, type Update } from '../platform/updater';
import { writeCommand } from '../protocol';
import {
  applyFontFamily,
  applyFontScale,
  applyThemeAndStyle,
  CURRENCY_EVENT,
  defaultStyleForTheme,
  startAppearance,
  themeForStyle,
  toggleCurrency,
  type Appearance,
  type FontFamily,
  type FontScale,
  type Theme,
  type ThemeStyle,
} from '../theme';
import { rootZoom } from '../theme/zoom';
import { coerceStartupFailure, StartupFailure, type StartupFailureState } from '../ui/startup-failure';
import { getThreadMaxWidth } from '../ui/thread-layout';
import type { UpdateOverlayProps } from '../ui/update-overlay';
import { CTX_COLLAPSED_KEY, SIDE_COLLAPSED_KEY, useAutoCollapse } from '../ui/useAutoCollapse';
import { useDisableTextAssist } from '../ui/useDisableTextAssist';
import { useResizable } from '../ui/useResizable';
import { applyDownloadEvent, type UpdateProgress, type UpdateStatus } from '../ui/update-overlay-logic';
import { releaseAgentStart, takeAgentStart } from './agent-start';
import { responsiveStage, stageChange, type ResponsiveStage } from './responsive';
import { browserSlicing, Router, type TabDispatcher, type TabMeta } from './router';
import type { TabRuntimeProps } from './TabRuntime';

// The tabs' whole interface loads beside the shell, which meanwhile starts the agent; the
// router holds each tab's events until its tab has mounted. The update banner loads when
// an update is offered.
const tabRuntime = lazyView<TabRuntimeProps>(() => import('./TabRuntime').then((m) => m.TabRuntime));
const TabRuntime = tabRuntime.View;
const UpdateOverlay = lazyView<UpdateOverlayProps>(() => import('../ui/update-overlay').then((m) => m.UpdateOverlay)).View;

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function send(line: string): Promise<unknown> {
  return invoke('rpc_send', { line });
}

/** Next tab for Mod+Tab: after the last comes the first; with Shift the previous one. */
export function cycleTab(tabs: readonly TabMeta[], activeId: string, backward: boolean): string {
  const i = tabs.findIndex((tab) => tab.id === activeId);
  const n = tabs.length;
  const next = backward ? (i - 1 + n) % n : (i + 1) % n;
  return tabs[i < 0 && backward ? n - 2 : next].id;
}

export function App() {
  const [tabs, setTabs] = useState<TabMeta[]>([]);
  const [activeTabId, setActiveTabId] = useState('');
  const [startupFailure, setStartupFailure] = useState<StartupFailureState | null>(null);
  const [startupRetryNonce, setStartupRetryNonce] = useState(0);
  const [viewportWidth, setViewportWidth] = useState(() => window.innerWidth);
  const [appearance, setAppearance] = useState<Appearance>(() => startAppearance(localStore()));
  useDisableTextAssist();
  const side = useAutoCollapse(SIDE_COLLAPSED_KEY);
  const ctx = useAutoCollapse(CTX_COLLAPSED_KEY);
  const sideSize = useResizable('side', side.collapsed);
  const ctxSize = useResizable('ctx', ctx.collapsed);
  const [pendingUpdate, setPendingUpdate] = useState<Update | null>(null);
  const [updateStatus, setUpdateStatus] = useState<UpdateStatus>('idle');
  const [updateProgress, setUpdateProgress] = useState<UpdateProgress | null>(null);

  const renderedTabs = useRef<TabMeta[]>([]);
  const routerRef = useRef<Router | null>(null);
  if (!routerRef.current) {
    routerRef.current = new Router(
      {
        tabOpened(meta, active) {
          setTabs((prev) => (prev.some((tab) => tab.id === meta.id) ? prev : [...prev, meta]));
          setActiveTabId((cur) => (active || cur === '' ? meta.id : cur));
        },
        tabClosed(id) {
          setTabs((prev) => prev.filter((tab) => tab.id !== id));
          setActiveTabId((cur) =>
            cur === id ? (renderedTabs.current.find((tab) => tab.id !== id)?.id ?? '') : cur,
          );
        },
        workspaceChanged(id, workspaceDir) {
          setTabs((prev) => prev.map((tab) => (tab.id === id && tab.workspaceDir !== workspaceDir ? { ...tab, workspaceDir } : tab)));
        },
        endedBeforeTabs(code) {
          const router = routerRef.current;
          setStartupFailure(coerceStartupFailure(`varnosil exited (code ${code ?? '?'})`, router?.stderrWindow()));
        },
      },
      { requestFrame: (cb) => requestAnimationFrame(cb), group: (deliver) => queueMicrotask(deliver), slice: browserSlicing() },
    );
  }
  const router = routerRef.current;

  useEffect(() => {
    renderedTabs.current = tabs;
    if (tabs.length > 0) markNextFrame('varnosil:tabs-shown');
  }, [tabs]);
  const hasTabs = tabs.length > 0;
  useEffect(() => {
    if (!hasTabs) return;
    const timer = setTimeout(() => {
      import('./lazy-views').then((m) => m.preloadLazyViews()).catch(() => {});
    }, 0);
    return () => clearTimeout(timer);
  }, [hasTabs]);

  // Start-up: the first mount takes over the start the entry script began; a retry starts
  // again. A superseded run lets its start go and ignores its late answers.
  useEffect(() => {
    let cancelled = false;
    router.resetStderr();
    setStartupFailure(null);
    const start = takeAgentStart(startupRetryNonce);
    start.attach({
      line: (data) => router.line(data),
      stderr(data) {
        const window = router.stderr(data);
        setStartupFailure((f) => (f ? coerceStartupFailure(f.details[0] ?? t('app.startupFailedUnknown'), window) : f));
      },
      exit: (code) => router.exit(code),
    });
    start.done.catch((e: unknown) => {
      if (cancelled) return;
      setStartupFailure(coerceStartupFailure(e, router.stderrWindow()));
      console.error('rpc_spawn failed', e);
    });
    return () => {
      cancelled = true;
      releaseAgentStart(startupRetryNonce, start);
    };
  }, [router, startupRetryNonce]);
  // After the start-up's first calls are on their way; a failed load is tried again when a
  // tab mounts.
  useEffect(() => {
    tabRuntime.preload().catch(() => {});
  }, []);

  // One update check per mount; any failure (no feed, no network) is silent.
  useEffect(() => {
    let mounted = true;
    checkForUpdate().then(
      (update) => {
        if (mounted && update) setPendingUpdate(update);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  const installUpdate = useCallback(() => {
    setUpdateStatus('installing');
    setUpdateProgress(null);
    downloadAndInstall((e) => setUpdateProgress((p) => applyDownloadEvent(p, e)))
      .then(() => relaunch())
      .catch((e) => {
        console.error('update failed', e);
        setUpdateStatus('error');
      });
  }, []);

  useEffect(() => {
    if (activeTabId) send(writeCommand({ cmd: 'tab_activate', tabId: activeTabId })).catch(() => {});
  }, [activeTabId]);

  const openTab = useCallback(() => {
    send(writeCommand({ cmd: 'tab_open' })).catch((e) => console.error('tab_open failed', e));
  }, []);
  const closeTab = useCallback((tabId: string) => {
    if (renderedTabs.current.length <= 1) return;
    send(writeCommand({ cmd: 'tab_close', tabId })).catch((e) => console.error('tab_close failed', e));
  }, []);

  const { toggle: toggleSide, requireCollapsed: forceSide, releaseCollapsed: releaseSide } = side;
  const { toggle: toggleCtx, requireCollapsed: forceCtx, releaseCollapsed: releaseCtx } = ctx;

  // Tab keys, for the shell's whole life.
  const activeRef = useRef(activeTabId);
  activeRef.current = activeTabId;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey)) return;
      const key = e.key.toLowerCase();
      const list = renderedTabs.current;
      if (key === 't' && !e.altKey) {
        e.preventDefault();
        openTab();
      } else if (key === 'w' && activeRef.current && list.length > 1) {
        e.preventDefault();
        closeTab(activeRef.current);
      } else if (e.key === 'Tab' && list.length > 1) {
        e.preventDefault();
        setActiveTabId(cycleTab(list, activeRef.current, e.shiftKey));
      } else if (key === 'b') {
        e.preventDefault();
        if (e.altKey) toggleCtx();
        else toggleSide();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [openTab, closeTab, toggleSide, toggleCtx]);

  // Responsive collapse: once at mount, then at most once per frame while resizing.
  useEffect(() => {
    let previous: ResponsiveStage | null = null;
    let frame = 0;
    const check = () => {
      frame = 0;
      const width = window.innerWidth;
      setViewportWidth(width);
      const stage = responsiveStage(width);
      const ops = stageChange(previous, stage);
      previous = stage;
      if (!ops) return;
      if (ops.left === 'force') forceSide();
      else if (ops.left === 'release') releaseSide();
      if (ops.right === 'force') forceCtx();
      else if (ops.right === 'release') releaseCtx();
    };
    check();
    const onResize = () => {
      if (!frame) frame = requestAnimationFrame(check);
    };
    window.addEventListener('resize', onResize);
    return () => {
      window.removeEventListener('resize', onResize);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [forceSide, releaseSide, forceCtx, releaseCtx]);

  // Appearance on the document root, each part again when its values change.
  const { theme, themeStyle, fontScale, fontFamily, customFontFamily, currency } = appearance;
  useEffect(() => {
    applyThemeAndStyle(document.documentElement, localStore(), theme, themeStyle);
  }, [theme, themeStyle]);
  // The root's zoom: panel widths are CSS pixels, the window's width is not.
  const [rootScale, setRootScale] = useState(1);
  useEffect(() => {
    applyFontScale(document.documentElement, localStore(), fontScale);
    setRootScale(rootZoom());
  }, [fontScale]);
  useEffect(() => {
    applyFontFamily(document.documentElement, localStore(), fontFamily, customFontFamily);
  }, [fontFamily, customFontFamily]);
  useEffect(() => {
    const onCurrency = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      if (detail === 'CNY' || detail === 'USD') setAppearance((a) => (a.currency === detail ? a : { ...a, currency: detail }));
    };
    window.addEventListener(CURRENCY_EVENT, onCurrency);
    return () => window.removeEventListener(CURRENCY_EVENT, onCurrency);
  }, []);

  const onSetTheme = useCallback((next: Theme) => {
    setAppearance((a) => ({ ...a, theme: next, themeStyle: defaultStyleForTheme(next) }));
  }, []);
  const onSetThemeStyle = useCallback((style: ThemeStyle) => {
    setAppearance((a) => ({ ...a, theme: themeForStyle(style), themeStyle: style }));
  }, []);
  const themeRef = useRef(theme);
  themeRef.current = theme;
  const onToggleTheme = useCallback(() => onSetTheme(themeRef.current === 'dark' ? 'light' : 'dark'), [onSetTheme]);
  const onSetFontScale = useCallback((scale: FontScale) => setAppearance((a) => ({ ...a, fontScale: scale })), []);
  const onSetFontFamily = useCallback((family: FontFamily) => setAppearance((a) => ({ ...a, fontFamily: family })), []);
  const onSetCustomFontFamily = useCallback((text: string) => setAppearance((a) => ({ ...a, customFontFamily: text })), []);
  const currencyRef = useRef(currency);
  currencyRef.current = currency;
  const onToggleCurrency = useCallback(() => {
    const next = toggleCurrency(currencyRef.current, localStore(), window);
    setAppearance((a) => ({ ...a, currency: next }));
  }, []);

  const registerDispatch = useCallback(
    (tabId: string, dispatcher: TabDispatcher | null) => router.registerDispatch(tabId, dispatcher),
    [router],
  );
  const threadMaxWidth = useMemo(
    () =>
      getThreadMaxWidth({
        viewportWidth: viewportWidth / rootScale,
        visibleSide: side.collapsed ? 0 : sideSize.width,
        visibleCtx: ctx.collapsed ? 0 : ctxSize.width,
      }),
    [viewportWidth, rootScale, side.collapsed, sideSize.width, ctx.collapsed, ctxSize.width],
  );

  if (startupFailure && tabs.length === 0) {
    return <StartupFailure details={startupFailure.details} onRetry={() => setStartupRetryNonce((n) => n + 1)} />;
  }
  const banner = pendingUpdate && (
    <UpdateOverlay
      version={pendingUpdate.version}
      currentVersion={pendingUpdate.currentVersion}
      status={updateStatus}
      progress={updateProgress}
      onInstall={installUpdate}
      onDismiss={() => setPendingUpdate(null)}
    />
  );
  return (
    <>
      {banner}
      <div style={{ display: 'contents' }}>
        {tabs.map((tab) => (
          <TabRuntime
            key={`${tab.id}#${tab.opening ?? 0}`}
            tabId={tab.id}
            active={tab.id === activeTabId}
            registerDispatch={registerDispatch}
            onNewTab={openTab}
            onCloseTab={closeTab}
            canCloseTab={tabs.length > 1}
            tabsList={tabs}
            activeTabId={activeTabId}
            setActiveTabId={setActiveTabId}
            currency={currency}
            theme={theme}
            themeStyle={themeStyle}
            fontScale={fontScale}
            fontFamily={fontFamily}
            customFontFamily={customFontFamily}
            onSetTheme={onSetTheme}
            onSetThemeStyle={onSetThemeStyle}
            onToggleTheme={onToggleTheme}
            onSetFontScale={onSetFontScale}
            onSetFontFamily={onSetFontFamily}
            onSetCustomFontFamily={onSetCustomFontFamily}
            onToggleCurrency={onToggleCurrency}
            sideCollapsed={side.collapsed}
            ctxCollapsed={ctx.collapsed}
            sideWidth={sideSize.width}
            ctxWidth={ctxSize.width}
            onSideResizeDown={sideSize.onMouseDown}
            onCtxResizeDown={ctxSize.onMouseDown}
            onToggleSide={toggleSide}
            onToggleCtx={toggleCtx}
            threadMaxWidth={threadMaxWidth}
          />
        ))}
      </div>
    </>
  );
}
