// One workspace tab: its reducer and registration with the router, its draft and
// popups, and the handlers that turn the user's actions into agent commands.
import { memo, useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { useCommandPalette } from '../CommandPalette';
import { useDesktopNotifications } from '../notifications';
import type { PageId } from '../ui/settings-logic';
import { shouldShowSplash } from '../ui/splash';
import { useToast } from '../ui/toast';
import type { WorkdirAnchor } from '../ui/workdir-pop';
import { reduce } from './reduce';
import type { TabDispatcher } from './router';
import { initialState } from './state';
import { TabView, type TabLocal, type TabShellProps } from './tab-view';
import type { Action, State } from './types';
import { useTabCommands, type TabLive, type TabUi } from './use-tab-commands';
import { useTabBackground, useTabDrops, useTabKeys, useTabStateEffects, type ShownTabUi } from './use-tab-effects';

const tabReducer = (state: State, action: Action): State => reduce(state, action);

export interface TabRuntimeProps extends TabShellProps {
  registerDispatch(tabId: string, dispatcher: TabDispatcher | null): void;
}

export const TabRuntime = memo(function TabRuntime(props: TabRuntimeProps) {
  const { tabId, registerDispatch, active } = props;
  const [state, dispatch] = useReducer(tabReducer, undefined, initialState);

  useEffect(() => {
    registerDispatch(tabId, dispatch);
    return () => registerDispatch(tabId, null);
  }, [tabId, registerDispatch]);

  const [draft, setDraftState] = useState('');
  const { toast, flashToast } = useToast();
  const [splashOn, setSplashOn] = useState(shouldShowSplash);
  const [wdOpen, setWdOpen] = useState(false);
  const [wdAnchor, setWdAnchor] = useState<WorkdirAnchor | undefined>(undefined);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsPage, setSettingsPage] = useState<PageId>('general');
  const [jobsOpen, setJobsOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const palette = useCommandPalette(active);
  const textareaRef = useRef<HTMLTextAreaElement | null>(null);
  const abortDraft = useRef<string | null>(null);

  const workspaceDir = state.settings?.workspaceDir || props.tabsList.find((tab) => tab.id === tabId)?.workspaceDir;

  // Read by the handlers when they run; kept current on every render, and the
  // draft also at once when a handler sets it.
  const live = useRef<TabLive>({ state, draft, workspaceDir, settingsOpen });
  live.current = { state, draft, workspaceDir, settingsOpen };
  const setDraft = useCallback((text: string) => {
    live.current = { ...live.current, draft: text };
    setDraftState(text);
  }, []);

  const openSettings = useCallback((page: PageId) => {
    setSettingsPage(page);
    setSettingsOpen(true);
  }, []);
  const ui = useRef<TabUi>({
    setDraft,
    flashToast,
    openSettings,
    onToggleTheme: props.onToggleTheme,
    onToggleCurrency: props.onToggleCurrency,
  });
  ui.current = { setDraft, flashToast, openSettings, onToggleTheme: props.onToggleTheme, onToggleCurrency: props.onToggleCurrency };

  const commands = useTabCommands({ tabId, dispatch, live, abortDraft, textareaRef, ui });

  useTabStateEffects(state, dispatch, commands, abortDraft);

  const shownUi = useRef<ShownTabUi>(null as unknown as ShownTabUi);
  shownUi.current = {
    isOpen: () => ({ settingsOpen, aboutOpen, jobsOpen, workspaceOpen: wdOpen }),
    toggleWorkspace: () => {
      setWdAnchor(undefined);
      setWdOpen((open) => !open);
    },
    openSettings: () => openSettings('general'),
    closeSettings: () => setSettingsOpen(false),
    toggleJobs: () => setJobsOpen((open) => !open),
  };
  useTabKeys(active, live, commands, shownUi);
  useTabDrops(active, workspaceDir, live, commands, setDraft);
  useTabBackground(active, state.busy, commands);
  useDesktopNotifications(state, flashToast, active);

  const local: TabLocal = {
    draft,
    setDraft,
    toast,
    splashOn,
    hideSplash: () => setSplashOn(false),
    wdOpen,
    wdAnchor,
    openWorkdir: (anchor) => {
      setWdAnchor(anchor);
      setWdOpen(true);
    },
    closeWorkdir: () => setWdOpen(false),
    settingsOpen,
    settingsPage,
    openSettings,
    closeSettings: () => setSettingsOpen(false),
    jobsOpen,
    setJobsOpen,
    aboutOpen,
    setAboutOpen,
    paletteOpen: palette.open,
    setPaletteOpen: palette.setOpen,
    textareaRef,
  };

  return <TabView shell={props} state={state} workspaceDir={workspaceDir} local={local} commands={commands} />;
});
