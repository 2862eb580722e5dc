// What each user action of a tab sends and changes: one stable set of handlers that
// read the tab's latest state at call time.
import { useMemo, type Dispatch, type MutableRefObject, type RefObject } from 'react';
import { nextAbortDraftCandidate, restoreAbortedDraft, type AbortDraftAction } from '../abort-draft';
import { getLang, getLangLabel, getSupportedLangs, setLang, t, whenLangSettled } from '../i18n';
import { invoke } from '../platform';
import { save } from '../platform/dialog';
import { openUrl } from '../platform/opener';
import { loadRawHtmlEscaper, rawHtmlEscaper } from '../markdown-service';
import { writeTabCommand, type SettingsPatch, type TabCommand } from '../protocol';
import { QQ_APPLY_URL } from '../qq-settings';
import type { EditMode, ReasoningEffort } from '../ui/composer-logic';
import type { FlashToastOptions } from '../ui/toast';
import { pickWorkspace as pickWorkspaceFolder } from '../ui/workdir-pop';
import { PROJECT_PAGE_URL } from '../ui/chrome-logic';
import type { PageId } from '../ui/settings-logic';
import {
  decideSend,
  defaultExportFilename,
  formatConversationMarkdown,
  lastReplyText,
  sendSteps,
  sessionTitle,
  settingsChangeEffect,
  type TabSettingsChange,
} from './send-logic';
import type { Action, State } from './types';

/** Writes one command line for the tab; nothing waits for the agent. */
export function sendRpc(tabId: string, command: TabCommand): void {
  invoke('rpc_send', { line: writeTabCommand(tabId, command) }).catch((e) => {
    console.error(`${command.cmd} failed`, e);
  });
}

/** Where the project collects bug reports and wishes. */
export const FEEDBACK_URL = `${PROJECT_PAGE_URL}/issues`;

/** The tab's values the handlers read when they run. */
export interface TabLive {
  state: State;
  draft: string;
  workspaceDir?: string;
  settingsOpen: boolean;
}

export interface TabUi {
  setDraft(text: string): void;
  flashToast(msg: string, options?: FlashToastOptions): void;
  openSettings(page: PageId): void;
  onToggleTheme(): void;
  onToggleCurrency(): void;
}

export interface TabCommandsDeps {
  tabId: string;
  dispatch: Dispatch<Action>;
  live: MutableRefObject<TabLive>;
  /** The last sent prompt that an abort may put back. */
  abortDraft: MutableRefObject<string | null>;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
  ui: MutableRefObject<TabUi>;
}

export type TabCommands = ReturnType<typeof buildTabCommands>;

export function buildTabCommands({ tabId, dispatch, live, abortDraft, textareaRef, ui }: TabCommandsDeps) {
  const rpc = (command: TabCommand) => sendRpc(tabId, command);
  const toast = (msg: string, options?: FlashToastOptions) => ui.current.flashToast(msg, options);
  const recordAbortDraft = (action: AbortDraftAction) => {
    abortDraft.current = nextAbortDraftCandidate(abortDraft.current, action);
  };
  const clearAbortDraft = () => recordAbortDraft({ type: 'clear' });
  const focusComposer = () => textareaRef.current?.focus();
  const draftAndFocus = (text: string) => {
    ui.current.setDraft(text);
    focusComposer();
  };
  const saveSetting = (patch: SettingsPatch) => rpc({ cmd: 'settings_save', ...patch } as TabCommand);

  const applySettingsChange = (change: TabSettingsChange) => {
    const effect = settingsChangeEffect(change);
    dispatch({ t: 'settings_patch', patch: effect.patch });
    saveSetting(effect.patch);
    toast(effect.toast, { yolo: effect.yolo, duration: effect.duration });
  };

  const send = (given?: string) => {
    const { state, draft } = live.current;
    const plan = decideSend({ given, draft, ready: state.ready, busy: state.busy, skills: state.skills });
    switch (plan.kind) {
      case 'none':
        return;
      case 'settings':
        applySettingsChange(plan.command);
        break;
      case 'settings_page':
        ui.current.openSettings(plan.page);
        break;
      default: {
        const steps = sendSteps(plan, Date.now(), Math.random());
        if (steps.record) recordAbortDraft(steps.record);
        for (const action of steps.actions) dispatch(action);
        for (const command of steps.commands) rpc(command);
      }
    }
    if (plan.draft !== undefined) ui.current.setDraft(plan.draft);
  };

  const abort = () => {
    const restored = restoreAbortedDraft(live.current.draft, abortDraft.current);
    clearAbortDraft();
    if (restored !== null) draftAndFocus(restored);
    rpc({ cmd: 'abort' });
  };

  const newChat = () => {
    clearAbortDraft();
    dispatch({ t: 'clear' });
    rpc({ cmd: 'new_chat' });
  };
  const clearScreen = () => {
    clearAbortDraft();
    dispatch({ t: 'clear' });
  };

  const markdown = (escape: (text: string) => string) =>
    formatConversationMarkdown(live.current.state.messages, t('app.exportUserLabel'), escape);
  const title = () => {
    const { state, workspaceDir } = live.current;
    return sessionTitle({
      currentSession: state.currentSession,
      sessions: state.sessions,
      messages: state.messages,
      workspaceDir: state.settings?.workspaceDir || workspaceDir,
    });
  };
  /** Writes to the clipboard; true once it took the text. A failure is logged, not shown. */
  const writeClipboard = async (text: string): Promise<boolean> => {
    try {
      if (!navigator.clipboard) throw new Error('no clipboard');
      await navigator.clipboard.writeText(text);
      return true;
    } catch (e) {
      console.error('clipboard write failed', e);
      return false;
    }
  };

  const copyMarkdown = (): void => {
    // The clipboard write stays in the gesture's own task once the escaper is loaded.
    const escape = rawHtmlEscaper();
    if (!escape) {
      void loadRawHtmlEscaper().then(copyMarkdown);
      return;
    }
    const text = markdown(escape);
    if (text === '') {
      toast(t('app.toast.emptySession'));
      return;
    }
    void writeClipboard(text).then((ok) => ok && toast(t('app.toast.copiedMd')));
  };

  const exportMarkdown = async () => {
    const content = markdown(await loadRawHtmlEscaper());
    if (content === '') {
      toast(t('app.toast.emptySession'));
      return;
    }
    try {
      const path = await save({
        defaultPath: defaultExportFilename(title()),
        filters: [{ name: 'Markdown', extensions: ['md'] }],
        title: t('app.toast.exportDialogTitle'),
      });
      if (!path) return;
      await invoke('write_text_file', { path, content });
      toast(t('app.toast.exportedMd'));
    } catch (e) {
      console.error('export failed', e);
      toast(t('app.toast.exportFailed', { error: String(e) }));
    }
  };

  const copyLast = (trim: boolean) => {
    const text = lastReplyText(live.current.state.messages, trim);
    if (text === null || text === '') return;
    void writeClipboard(text).then((ok) => ok && toast(t('app.toast.copied')));
  };

  const chooseWorkspace = (path: string) => {
    clearAbortDraft();
    saveSetting({ workspaceDir: path });
  };
  const pickWorkspace = () => {
    const { state, workspaceDir } = live.current;
    void pickWorkspaceFolder(state.settings?.workspaceDir || workspaceDir, chooseWorkspace);
  };

  const toggleLang = () => {
    const langs = getSupportedLangs();
    const next = langs[(langs.indexOf(getLang()) + 1) % langs.length];
    setLang(next);
    void whenLangSettled().then(() => {
      if (getLang() === next) toast(t('app.toast.langSwitched', { lang: getLangLabel(next) }));
    });
  };

  return {
    rpc,
    dispatch,
    toast,
    send,
    applySettingsChange,
    abort,
    newChat,
    clearScreen,
    copyMarkdown,
    exportMarkdown: () => void exportMarkdown(),
    copyLast,
    chooseWorkspace,
    pickWorkspace,
    toggleLang,
    focusComposer,
    draftAndFocus,
    saveSetting,
    queueWhileBusy: (text: string) => {
      dispatch({ t: 'enqueue_send', text });
      ui.current.setDraft('');
    },
    dequeueSend: (index: number) => dispatch({ t: 'dequeue_send', index }),
    loadSession: (name: string) => {
      clearAbortDraft();
      rpc({ cmd: 'session_load', name });
    },
    feedback: () => {
      openUrl(FEEDBACK_URL).catch(() => {});
    },
    openQQApplyLink: () => {
      openUrl(QQ_APPLY_URL).catch(() => {});
    },
    slashActions: {
      help: () => draftAndFocus('/'),
      newSession: () => newChat(),
      clear: () => clearScreen(),
      abort: () => abort(),
      copyLast: () => copyLast(false),
      openSettings: (page: 'models' | 'general' | 'skills') => ui.current.openSettings(page),
      setMode: (editMode: EditMode) => applySettingsChange({ type: 'editMode', editMode }),
      setEffort: (reasoningEffort: ReasoningEffort) => applySettingsChange({ type: 'reasoningEffort', reasoningEffort }),
      toggleTheme: () => ui.current.onToggleTheme(),
      toggleCurrency: () => ui.current.onToggleCurrency(),
      toggleLang: () => toggleLang(),
      exportMd: () => void exportMarkdown(),
      feedback: () => {
        openUrl(FEEDBACK_URL).catch(() => {});
      },
      compact: () => rpc({ cmd: 'compact_history' }),
      retry: () => rpc({ cmd: 'retry' }),
      btw: () => draftAndFocus('/btw '),
    },
    // Approval answers: the command first, then the local resolve.
    answerConfirm: (id: number, response: { type: 'run_once' } | { type: 'deny' } | { type: 'always_allow'; prefix: string }, pathAccess: boolean) => {
      rpc({ cmd: 'confirm_response', id, response });
      dispatch(pathAccess ? { t: 'resolve_path_access', id } : { t: 'resolve_confirm', id });
    },
    answerChoice: (id: number, response: { type: 'pick'; optionId: string } | { type: 'cancel' }) => {
      rpc({ cmd: 'choice_response', id, response });
      dispatch({ t: 'resolve_choice', id });
    },
    answerPlan: (id: number, verdict: { type: 'approve' | 'refine' | 'cancel' }) => {
      rpc({ cmd: 'plan_response', id, response: verdict });
      dispatch({ t: 'resolve_plan', id, verdict });
    },
    answerCheckpoint: (id: number, verdict: { type: 'continue' | 'revise' | 'stop' }) => {
      rpc({ cmd: 'checkpoint_response', id, response: verdict });
      dispatch({ t: 'resolve_checkpoint', id, verdict });
    },
    answerRevision: (id: number, verdict: { type: 'accepted' | 'rejected' }) => {
      rpc({ cmd: 'revision_response', id, response: verdict });
      dispatch({ t: 'resolve_revision', id, verdict });
    },
  };
}

/** The tab's handlers, made once per tab. */
export function useTabCommands(deps: TabCommandsDeps): TabCommands {
  const { tabId, dispatch, live, abortDraft, textareaRef, ui } = deps;
  return useMemo(
    () => buildTabCommands({ tabId, dispatch, live, abortDraft, textareaRef, ui }),
    [tabId, dispatch, live, abortDraft, textareaRef, ui],
  );
}
