// The layout of one tab: chrome, panels, transcript, composer and the tab's popups.
import { memo, useCallback, useMemo, useRef, type CSSProperties, type MouseEvent, type ReactNode, type RefObject } from 'react';
import { buildCommands, CommandPalette } from '../CommandPalette';
import { t, useLang } from '../i18n';
import { WorkspaceProvider } from '../Markdown';
import type { Appearance, FontFamily, FontScale, Theme, ThemeStyle } from '../theme';
import { Composer } from '../ui/composer';
import { buildSlashCommands, type SlashCmd } from '../ui/composer-logic';
import { ContextPanel, openContextFile } from '../ui/context-panel';
import { EmptyState } from '../ui/empty-state';
import {
  ActivePlanTaskCard,
  ChoiceApprovalCard,
  CheckpointApprovalCard,
  ConfirmApprovalCard,
  PathAccessApprovalCard,
  PlanApprovalCard,
  PlanBanner,
  RevisionApprovalCard,
} from '../ui/extra-cards';
import { JobsPop } from '../ui/jobs-pop';
import { JumpBar } from '../ui/jump-bar';
import { MainHead } from '../ui/main-head';
import { NeedsSetupView } from '../ui/needs-setup';
import type { PageId } from '../ui/settings-logic';
import { shortcutText } from '../ui/shortcut';
import { Sidebar } from '../ui/sidebar';
import { Splash } from '../ui/splash';
import { StatusBar } from '../ui/statusbar';
import { TabBar, type TabBarTab } from '../ui/tabbar';
import { Thread, type ThreadNav } from '../ui/thread';
import type { PendingRequest } from '../ui/thread-logic';
import { TitleBar } from '../ui/titlebar';
import { Toast, type ToastMessage } from '../ui/toast';
import { WorkdirPop, type WorkdirAnchor } from '../ui/workdir-pop';
import { fallbackSkillDesc } from './helpers';
import { AboutModal, SettingsModal } from './lazy-views';
import { sessionTitle, suggestionAction } from './send-logic';
import type { TabCommands } from './use-tab-commands';
import type { ActivePlan, State } from './types';

/** What the shell hands every tab for its look and its panels. */
export interface TabShellProps extends Appearance {
  tabId: string;
  active: boolean;
  onNewTab(): void;
  onCloseTab(tabId: string): void;
  canCloseTab: boolean;
  tabsList: readonly TabBarTab[];
  activeTabId: string;
  setActiveTabId(tabId: string): void;
  onSetTheme(theme: Theme): void;
  onSetThemeStyle(style: ThemeStyle): void;
  onToggleTheme(): void;
  onSetFontScale(scale: FontScale): void;
  onSetFontFamily(family: FontFamily): void;
  onSetCustomFontFamily(text: string): void;
  onToggleCurrency(): void;
  sideCollapsed: boolean;
  ctxCollapsed: boolean;
  sideWidth: number;
  ctxWidth: number;
  onSideResizeDown(e: MouseEvent): void;
  onCtxResizeDown(e: MouseEvent): void;
  onToggleSide(): void;
  onToggleCtx(): void;
  threadMaxWidth: number;
}

/** The tab's own popups and other view state. */
export interface TabLocal {
  draft: string;
  setDraft(text: string): void;
  toast: ToastMessage | null;
  splashOn: boolean;
  hideSplash(): void;
  wdOpen: boolean;
  wdAnchor: WorkdirAnchor | undefined;
  openWorkdir(anchor: WorkdirAnchor | undefined): void;
  closeWorkdir(): void;
  settingsOpen: boolean;
  settingsPage: PageId;
  openSettings(page: PageId): void;
  closeSettings(): void;
  jobsOpen: boolean;
  setJobsOpen(open: boolean): void;
  aboutOpen: boolean;
  setAboutOpen(open: boolean): void;
  paletteOpen: boolean;
  setPaletteOpen(open: boolean): void;
  textareaRef: RefObject<HTMLTextAreaElement | null>;
}

export interface TabViewProps {
  shell: TabShellProps;
  state: State;
  /** The agent's workspace folder, else the one the tab was opened with. */
  workspaceDir?: string;
  local: TabLocal;
  commands: TabCommands;
}

const DEFAULT_MODEL = 'deepseek-v4-flash';

// The files page lists every file of the session: a keystroke must not redraw it.
const ContextPanelView = memo(ContextPanel);

export function TabView({ shell, state, workspaceDir, local, commands: c }: TabViewProps) {
  const lang = useLang();
  const settings = state.settings;
  const hasMessages = state.messages.length > 0;
  const title = sessionTitle({
    currentSession: state.currentSession,
    sessions: state.sessions,
    messages: state.messages,
    workspaceDir,
  });
  const openGeneral = () => local.openSettings('general');

  const slashCommands: SlashCmd[] = useMemo(
    () =>
      buildSlashCommands(
        c.slashActions,
        state.skills.map((s) => ({ name: s.name, desc: s.description?.trim() || fallbackSkillDesc(s) })),
        { t, newSessionKb: shortcutText(['mod', 'N']) },
      ),
    // The texts follow the language.
    [c.slashActions, state.skills, lang],
  );
  const paletteCommands = buildCommands({
    newChat: () => {
      c.newChat();
      c.toast(t('app.toast.newSession'));
    },
    clearChat: () => {
      c.clearScreen();
      c.toast(t('app.toast.cleared'));
    },
    focusComposer: c.focusComposer,
    openSettings: openGeneral,
    about: () => local.setAboutOpen(true),
    abort: c.abort,
    copyLast: () => c.copyLast(true),
    conversationCopy: c.copyMarkdown,
    exportMarkdown: c.exportMarkdown,
    pickWorkspace: c.pickWorkspace,
    newTab: shell.onNewTab,
    closeTab: () => shell.onCloseTab(shell.tabId),
    busy: state.busy,
    canCloseTab: shell.canCloseTab,
    hasMessages,
  });

  const onPickSuggestion = useCallback(
    (text: string) => {
      const action = suggestionAction(text, slashCommands);
      if (action.kind === 'row') action.row.run();
      else c.send(action.text);
    },
    [slashCommands, c],
  );

  // The transcript and the jump bar are redrawn only when their inputs change:
  // a keystroke in the composer must not reach them.
  const threadNav = useRef<ThreadNav>(null);
  const jumpToTurn = useCallback((turn: number) => threadNav.current?.scrollToTurn(turn), []);
  const welcome = useMemo(
    () => <EmptyState workspaceDir={workspaceDir} onPick={onPickSuggestion} />,
    [workspaceDir, onPickSuggestion],
  );
  const onDismissError = useCallback((id: string) => c.dispatch({ t: 'dismiss_error', id }), [c]);
  const onApproveConfirm = useCallback((id: number) => c.answerConfirm(id, { type: 'run_once' }, false), [c]);
  const onRejectConfirm = useCallback((id: number) => c.answerConfirm(id, { type: 'deny' }, false), [c]);
  const onAlwaysAllowConfirm = useCallback(
    (id: number, prefix: string) => c.answerConfirm(id, { type: 'always_allow', prefix }, false),
    [c],
  );

  const renderApproval = useCallback((r: PendingRequest): ReactNode => {
    switch (r.kind) {
      case 'plan':
        return (
          <PlanApprovalCard
            plan={r.request}
            onApprove={() => c.answerPlan(r.request.id, { type: 'approve' })}
            onCancel={() => c.answerPlan(r.request.id, { type: 'cancel' })}
            onRefine={() => c.answerPlan(r.request.id, { type: 'refine' })}
          />
        );
      case 'checkpoint':
        return (
          <CheckpointApprovalCard
            checkpoint={r.request}
            onContinue={() => c.answerCheckpoint(r.request.id, { type: 'continue' })}
            onStop={() => c.answerCheckpoint(r.request.id, { type: 'stop' })}
            onRevise={() => c.answerCheckpoint(r.request.id, { type: 'revise' })}
          />
        );
      case 'revision':
        return (
          <RevisionApprovalCard
            revision={r.request}
            onAccept={() => c.answerRevision(r.request.id, { type: 'accepted' })}
            onReject={() => c.answerRevision(r.request.id, { type: 'rejected' })}
          />
        );
      case 'confirm':
      case 'pathAccess': {
        const Card = r.kind === 'confirm' ? ConfirmApprovalCard : PathAccessApprovalCard;
        const path = r.kind === 'pathAccess';
        const id = r.request.id;
        return (
          <Card
            prompt={r.request.prompt}
            onRunOnce={() => c.answerConfirm(id, { type: 'run_once' }, path)}
            onDeny={() => c.answerConfirm(id, { type: 'deny' }, path)}
            onAlwaysAllow={(prefix) => c.answerConfirm(id, { type: 'always_allow', prefix }, path)}
          />
        );
      }
      case 'choice':
        return (
          <ChoiceApprovalCard
            choice={r.request}
            onPick={(optionId) => c.answerChoice(r.request.id, { type: 'pick', optionId })}
            onCancel={() => c.answerChoice(r.request.id, { type: 'cancel' })}
          />
        );
    }
  }, [c]);

  const busy = state.busy;
  const renderActivePlan = useCallback(
    (plan: ActivePlan) => (
      <>
        <PlanBanner plan={plan} onDismiss={busy ? undefined : () => c.dispatch({ t: 'dismiss_plan' })} />
        <ActivePlanTaskCard plan={plan} />
      </>
    ),
    [busy, c],
  );

  const onReadMemory = useCallback((path: string) => c.rpc({ cmd: 'memory_read', path }), [c]);
  const onOpenContextFile = useCallback((path: string) => void openContextFile(settings, path), [settings]);

  const skillBusy = state.activeSkill?.name;
  const busyLabel = state.busy
    ? skillBusy !== undefined
      ? t('composer.busySkill', { name: skillBusy })
      : t('composer.busyReasoning')
    : undefined;

  const style = {
    '--side-width': `${shell.sideCollapsed ? 0 : shell.sideWidth}px`,
    '--ctx-width': `${shell.ctxCollapsed ? 0 : shell.ctxWidth}px`,
    '--thread-max-width': `${shell.threadMaxWidth}px`,
    '--composer-max-width': `${shell.threadMaxWidth}px`,
  } as CSSProperties;

  return (
    <WorkspaceProvider value={{ dir: workspaceDir, editor: settings?.editor }}>
      <div
        className="app"
        data-tab-id={shell.tabId}
        data-ready={state.ready ? 'true' : 'false'}
        data-theme={shell.theme}
        data-theme-style={shell.themeStyle}
        data-side-collapsed={shell.sideCollapsed ? 'true' : undefined}
        data-ctx-collapsed={shell.ctxCollapsed ? 'true' : undefined}
        hidden={!shell.active}
        style={style}
      >
        <TitleBar
          session={title}
          model={state.model ?? settings?.model}
          leftOpen={!shell.sideCollapsed}
          rightOpen={!shell.ctxCollapsed}
          onToggleLeft={shell.onToggleSide}
          onToggleRight={shell.onToggleCtx}
          onOpenPalette={() => local.setPaletteOpen(true)}
          onOpenSettings={openGeneral}
          onCopyMarkdown={c.copyMarkdown}
          onExport={c.exportMarkdown}
          onClear={c.clearScreen}
          hasMessages={hasMessages}
        />
        <TabBar
          tabs={shell.tabsList}
          activeId={shell.activeTabId}
          onActivate={shell.setActiveTabId}
          onClose={shell.onCloseTab}
          onNewTab={shell.onNewTab}
          single={!shell.canCloseTab}
        />
        <Sidebar
          sessions={state.sessions}
          importSources={state.externalImportSources}
          activeName={state.currentSession}
          workspaceDir={workspaceDir}
          onNewChat={c.newChat}
          onLoadSession={c.loadSession}
          onDeleteSession={(name) => c.rpc({ cmd: 'session_delete', name })}
          onRenameSession={(name, title) => c.rpc({ cmd: 'session_rename', name, title })}
          onRefreshImportSources={() => c.rpc({ cmd: 'session_import_scan' })}
          onImportDetectedSessions={(sources) => c.rpc({ cmd: 'session_import_bulk', sources })}
          onImportSession={(r) =>
            c.rpc(
              r.name !== undefined
                ? { cmd: 'session_import', source: r.source, path: r.path, name: r.name }
                : { cmd: 'session_import', source: r.source, path: r.path },
            )
          }
          onOpenWorkdir={local.openWorkdir}
          onOpenSettings={openGeneral}
          onOpenRules={() => local.openSettings('rules')}
          onOpenCommands={() => local.setPaletteOpen(true)}
          onOpenAbout={() => local.setAboutOpen(true)}
          active={shell.active}
        />
        {!shell.sideCollapsed && <div className="resize-handle" data-side="left" onMouseDown={shell.onSideResizeDown} />}
        <main>
          <JumpBar messages={state.messages} onJump={jumpToTurn} />
          {state.needsSetup ? (
            <NeedsSetupView
              workspaceDir={workspaceDir}
              onChooseWorkspace={c.pickWorkspace}
              onSubmit={(key) => c.rpc({ cmd: 'setup_save_key', key })}
            />
          ) : (
            <>
              <MainHead
                session={title}
                model={state.model ?? settings?.model}
                workspaceDir={workspaceDir}
                busy={state.busy}
                hasMessages={hasMessages}
                onAbort={c.abort}
                onNewChat={c.newChat}
                onCopyMarkdown={c.copyMarkdown}
                onExport={c.exportMarkdown}
                onOpenWorkdir={local.openWorkdir}
              />
              <Thread
                messages={state.messages}
                pendingPlans={state.pendingPlans}
                pendingCheckpoints={state.pendingCheckpoints}
                pendingRevisions={state.pendingRevisions}
                pendingConfirms={state.pendingConfirms}
                pendingPathAccess={state.pendingPathAccess}
                pendingChoices={state.pendingChoices}
                activePlan={state.activePlan}
                busy={state.busy}
                ready={state.ready}
                currentSession={state.currentSession}
                showSystemEvents={settings?.showSystemEvents}
                renderApproval={renderApproval}
                renderActivePlan={renderActivePlan}
                welcome={welcome}
                onEditMessage={c.draftAndFocus}
                onDismissError={onDismissError}
                onApproveConfirm={onApproveConfirm}
                onRejectConfirm={onRejectConfirm}
                onAlwaysAllowConfirm={onAlwaysAllowConfirm}
                navRef={threadNav}
              />
              <Composer
                draft={local.draft}
                setDraft={local.setDraft}
                onSend={() => c.send()}
                onAbort={c.abort}
                disabled={!state.ready}
                busy={state.busy}
                busyLabel={busyLabel}
                modelLabel={settings?.model || DEFAULT_MODEL}
                reasoningEffort={settings?.reasoningEffort ?? 'high'}
                onModelChange={(model) => c.applySettingsChange({ type: 'model', model })}
                onEffortChange={(reasoningEffort) => c.applySettingsChange({ type: 'reasoningEffort', reasoningEffort })}
                editMode={settings?.editMode ?? 'review'}
                onEditModeChange={(editMode) => c.applySettingsChange({ type: 'editMode', editMode })}
                textareaRef={local.textareaRef}
                slashCommands={slashCommands}
                onMentionQuery={(query, nonce) => c.rpc({ cmd: 'mention_query', query, nonce })}
                onMentionPreview={(path, nonce) => c.rpc({ cmd: 'mention_preview', path, nonce })}
                onMentionPicked={(path) => c.rpc({ cmd: 'mention_picked', path })}
                mentionResults={state.mentionResults}
                workspaceDir={workspaceDir}
                queuedSends={state.queuedSends}
                onQueueWhileBusy={c.queueWhileBusy}
                onDequeueSend={c.dequeueSend}
              />
            </>
          )}
        </main>
        {!shell.ctxCollapsed && <div className="resize-handle" data-side="right" onMouseDown={shell.onCtxResizeDown} />}
        <ContextPanelView
          settings={settings}
          usage={state.usage}
          mcpSpecs={state.mcpSpecs}
          mcpBridged={state.mcpBridged}
          sessionFiles={state.sessionFiles}
          memory={state.memory}
          memoryDetail={state.memoryDetail}
          onReadMemory={onReadMemory}
          onOpenFile={onOpenContextFile}
        />
        <StatusBar
          settings={settings}
          balance={state.balance}
          usage={state.usage}
          busy={state.busy}
          ready={state.ready}
          currency={shell.currency}
          theme={shell.theme}
          themeStyle={shell.themeStyle}
          jobs={state.jobs}
          jobsOpen={local.jobsOpen}
          onToggleJobs={() => local.setJobsOpen(!local.jobsOpen)}
          onSetThemeStyle={shell.onSetThemeStyle}
          onToggleCurrency={shell.onToggleCurrency}
          onOpenSettings={openGeneral}
          onOpenWorkdir={local.openWorkdir}
          active={shell.active}
        />
        <CommandPalette open={local.paletteOpen} onClose={() => local.setPaletteOpen(false)} commands={paletteCommands} />
        <WorkdirPop
          open={local.wdOpen}
          onClose={local.closeWorkdir}
          anchor={local.wdAnchor}
          recent={settings?.recentWorkspaces ?? []}
          current={workspaceDir}
          onPick={(path) => {
            local.closeWorkdir();
            c.chooseWorkspace(path);
          }}
          onBrowse={() => {
            local.closeWorkdir();
            c.pickWorkspace();
          }}
          active={shell.active}
        />
        {local.aboutOpen && <AboutModal onClose={() => local.setAboutOpen(false)} />}
        {local.settingsOpen && settings && (
          <SettingsModal
            settings={settings}
            balance={state.balance}
            usage={state.usage}
            currency={shell.currency}
            theme={shell.theme}
            themeStyle={shell.themeStyle}
            fontScale={shell.fontScale}
            fontFamily={shell.fontFamily}
            customFontFamily={shell.customFontFamily}
            initialPage={local.settingsPage}
            mcpSpecs={state.mcpSpecs}
            mcpBridged={state.mcpBridged}
            skills={state.skills}
            memory={state.memory}
            memoryDetail={state.memoryDetail}
            qq={state.qq}
            active={shell.active}
            onClose={local.closeSettings}
            onSave={c.saveSetting}
            onSaveApiKey={(key) => c.rpc({ cmd: 'setup_save_key', key })}
            onLoadQQ={() => c.rpc({ cmd: 'qq_status_get' })}
            onConnectQQ={() => c.rpc({ cmd: 'qq_connect' })}
            onDisconnectQQ={() => c.rpc({ cmd: 'qq_disconnect' })}
            onSaveQQConfig={(q) => c.rpc({ cmd: 'qq_config_save', appId: q.appId, appSecret: q.appSecret, sandbox: q.sandbox })}
            onOpenQQApplyLink={c.openQQApplyLink}
            onPickWorkspace={c.pickWorkspace}
            onAddMcpSpec={(spec) => c.rpc({ cmd: 'mcp_specs_add', spec })}
            onRemoveMcpSpec={(spec) => c.rpc({ cmd: 'mcp_specs_remove', spec })}
            onReadMemory={(path) => c.rpc({ cmd: 'memory_read', path })}
            onSetTheme={shell.onSetTheme}
            onSetThemeStyle={shell.onSetThemeStyle}
            onSetFontScale={shell.onSetFontScale}
            onSetFontFamily={shell.onSetFontFamily}
            onSetCustomFontFamily={shell.onSetCustomFontFamily}
          />
        )}
        <JobsPop
          open={local.jobsOpen}
          onClose={() => local.setJobsOpen(false)}
          jobs={state.jobs}
          onStop={(jobId) => c.rpc({ cmd: 'jobs_stop', jobId })}
          onStopAll={() => c.rpc({ cmd: 'jobs_stop_all' })}
          onPoll={() => c.rpc({ cmd: 'jobs_list' })}
          active={shell.active}
        />
        <Toast message={local.toast} />
        {local.splashOn && <Splash onDone={local.hideSplash} />}
      </div>
    </WorkspaceProvider>
  );
}
