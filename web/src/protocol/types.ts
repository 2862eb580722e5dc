// Wire records of the agent's line protocol: commands the interface writes and
// events it reads. Field names and literal values are the agent's own.

/** A known set of values where any other text is still accepted (and shown or ignored as such). */
export type OpenText<Known extends string> = Known | (string & {});

// ---------------------------------------------------------------------------
// Shared values

export type ReasoningEffort = 'low' | 'medium' | 'high' | 'max';
export type EditMode = 'review' | 'auto' | 'yolo' | 'plan';
export type WebSearchEngine =
  | 'bing'
  | 'searxng'
  | 'metaso'
  | 'tavily'
  | 'perplexity'
  | 'exa'
  | 'brave'
  | 'ollama';
export type SubagentModel = 'flash' | 'pro';

/** Other coding tools whose sessions can be imported. */
export type ExternalSessionSource = 'claude' | 'codex';

export interface PlanStep {
  id: string;
  title: string;
  action: string;
  risk?: OpenText<'low' | 'med' | 'high'>;
}

export interface ApprovalAction {
  kind: OpenText<'allow_once' | 'allow_always' | 'reject'>;
  label: string;
}

/** The agent's ready-made wording of a shell or path-access approval. */
export interface ApprovalPrompt {
  /** "shell" for a foreground command; anything else is a background command. */
  kind: OpenText<'shell'>;
  tone: OpenText<'error' | 'accent'>;
  title: string;
  subtitle: string;
  preview?: string;
  actions?: ApprovalAction[];
  data?: { prefix?: string; intent?: OpenText<'read' | 'write'> };
  meta?: { sandboxRoot?: string };
}

// ---------------------------------------------------------------------------
// Answers to approval requests (the `response` of the five answer commands)

export type ConfirmationChoice =
  | { type: 'run_once' }
  | { type: 'deny' }
  | { type: 'always_allow'; prefix: string };

export type ChoiceVerdict = { type: 'pick'; optionId: string } | { type: 'cancel' };

export interface PlanVerdict {
  type: 'approve' | 'refine' | 'cancel';
}

export interface CheckpointVerdict {
  type: 'continue' | 'revise' | 'stop';
}

export interface RevisionVerdict {
  type: 'accepted' | 'rejected';
}

// ---------------------------------------------------------------------------
// Settings changes

/** Every field `settings_save` may carry, with its value. null clears where allowed. */
export interface SettingsPatchValues {
  reasoningEffort: ReasoningEffort;
  editMode: EditMode;
  budgetUsd: number | null;
  baseUrl: string;
  workspaceDir: string;
  model: string;
  editor: string;
  webSearchEngine: WebSearchEngine;
  webSearchEndpoint: string | null;
  metasoApiKey: string | null;
  tavilyApiKey: string | null;
  perplexityApiKey: string | null;
  exaApiKey: string | null;
  braveApiKey: string | null;
  ollamaApiKey: string | null;
  /** Always the whole map. */
  subagentModels: Record<string, SubagentModel>;
  showSystemEvents: boolean;
}

export type SettingsPatchKey = keyof SettingsPatchValues;

/** Exactly one settings field: one `settings_save` line changes one setting. */
export type SettingsPatch = {
  [K in SettingsPatchKey]: Pick<SettingsPatchValues, K> & {
    [Other in Exclude<SettingsPatchKey, K>]?: never;
  };
}[SettingsPatchKey];

// ---------------------------------------------------------------------------
// Commands

/** Commands addressed to one tab; the tab's send function puts `tabId` in front. */
export type TabCommand =
  | { cmd: 'user_input'; text: string }
  | { cmd: 'btw'; text: string }
  | { cmd: 'skill_run'; name: string; args?: string }
  | { cmd: 'abort' }
  | { cmd: 'new_chat' }
  | { cmd: 'compact_history' }
  | { cmd: 'retry' }
  | { cmd: 'mention_query'; query: string; nonce: number }
  | { cmd: 'mention_preview'; path: string; nonce: number }
  | { cmd: 'mention_picked'; path: string }
  | ({ cmd: 'settings_save' } & SettingsPatch)
  | { cmd: 'setup_save_key'; key: string }
  | { cmd: 'confirm_response'; id: number; response: ConfirmationChoice }
  | { cmd: 'choice_response'; id: number; response: ChoiceVerdict }
  | { cmd: 'plan_response'; id: number; response: PlanVerdict }
  | { cmd: 'checkpoint_response'; id: number; response: CheckpointVerdict }
  | { cmd: 'revision_response'; id: number; response: RevisionVerdict }
  | { cmd: 'session_load'; name: string }
  | { cmd: 'session_delete'; name: string }
  | { cmd: 'session_rename'; name: string; title: string }
  | { cmd: 'session_import_scan' }
  | { cmd: 'session_import_bulk'; sources: ExternalSessionSource[] }
  | { cmd: 'session_import'; source: ExternalSessionSource; path: string; name?: string }
  | { cmd: 'memory_read'; path: string }
  | { cmd: 'mcp_specs_add'; spec: string }
  | { cmd: 'mcp_specs_remove'; spec: string }
  | { cmd: 'jobs_list' }
  | { cmd: 'jobs_stop'; jobId: number }
  | { cmd: 'jobs_stop_all' }
  | { cmd: 'qq_status_get' }
  | { cmd: 'qq_connect' }
  | { cmd: 'qq_disconnect' }
  | { cmd: 'qq_config_save'; appId: string; appSecret: string; sandbox: boolean };

export type TabCommandName = TabCommand['cmd'];

/** Commands about the tab set itself, written without a leading `tabId`. */
export type TabLevelCommand =
  | { cmd: 'desktop_resync' }
  | { cmd: 'tab_open' }
  | { cmd: 'tab_close'; tabId: string }
  | { cmd: 'tab_activate'; tabId: string };

export type AddressedTabCommand = { tabId: string } & TabCommand;

/** Every command line the interface writes to the agent. */
export type OutgoingCommand = TabLevelCommand | AddressedTabCommand;

// ---------------------------------------------------------------------------
// Records inside events

export interface SessionInfo {
  /** Key of the session in every session command. */
  name: string;
  messageCount: number;
  mtime: string;
  summary?: string;
  workspaceStatus?: OpenText<'matched' | 'legacy_missing_meta'>;
}

export interface ExternalSessionApp {
  source: ExternalSessionSource;
  label: string;
  available: boolean;
  sessionCount: number;
}

export type ReplayedSegment =
  | { kind: 'text'; text: string }
  | { kind: 'reasoning'; text: string }
  | { kind: 'tool'; callId: string; name: string; args: string; result?: string; ok?: boolean };

/** An entry of a stored conversation; any entry kind other than "user" reads as "assistant". */
export type ReplayedEntry =
  | { kind: 'user'; text: string }
  | { kind: 'assistant'; turn: number; segments: ReplayedSegment[] };

export interface SessionCarryover {
  totalCostUsd: number;
  cacheHitTokens: number;
  cacheMissTokens: number;
  totalCompletionTokens?: number;
}

export interface SkillInfo {
  name: string;
  description?: string;
  scope: OpenText<'builtin' | 'global' | 'project'>;
  runAs: OpenText<'inline' | 'subagent'>;
  model?: string;
  path: string;
}

export interface McpSpecInfo {
  /** The server entry as configured; identifies the server. */
  raw: string;
  name?: string;
  summary: string;
  transport: string;
  status: OpenText<'connected' | 'handshake' | 'disabled' | 'failed'>;
  statusReason?: string;
  toolCount?: number;
  parseError?: string;
}

export interface MemoryEntryInfo {
  /** Identifies the entry. */
  path: string;
  name: string;
  description?: string;
  kind: string;
  /** "project"; any other value is global. */
  scope: OpenText<'project'>;
}

export interface MemoryDetail {
  path: string;
  body: string;
}

export interface JobInfo {
  id: number;
  command: string;
  sessionLabel: string;
  running: boolean;
  /** Milliseconds since 1970. */
  startedAt: number;
  exitCode: number | null;
  pid?: number | null;
  spawnError?: string;
  outputTail?: string;
}

export interface ChoiceOption {
  id: string;
  title: string;
  summary?: string;
}

export interface BalanceInfoItem {
  currency: string;
  total: number;
  granted?: number;
  toppedUp?: number;
}

/** Token counts of one model call; absent and null count alike. */
export interface ModelUsage {
  prompt_tokens?: number | null;
  prompt_cache_hit_tokens?: number | null;
  prompt_cache_miss_tokens?: number | null;
  completion_tokens?: number | null;
}

/** Prefixes of the stored search-engine keys (never the keys themselves). */
export interface WebSearchApiKeyPrefixes {
  metaso?: string;
  tavily?: string;
  perplexity?: string;
  exa?: string;
  ollama?: string;
  brave?: string;
}

export interface SettingsSnapshot {
  /** Absent when the agent reported a level this build does not know. */
  reasoningEffort?: ReasoningEffort;
  /** Absent when the agent reported a mode this build does not know. */
  editMode?: EditMode;
  budgetUsd: number | null;
  baseUrl?: string;
  apiKeyPrefix?: string;
  workspaceDir: string;
  recentWorkspaces: string[];
  model: string;
  editor?: string;
  webSearchEngine?: WebSearchEngine;
  webSearchEndpoint?: string;
  webSearchApiKeys?: WebSearchApiKeyPrefixes;
  subagentModels?: Record<string, SubagentModel>;
  showSystemEvents?: boolean;
  version: string;
}

export type QQRuntimeState = OpenText<'disconnected' | 'connecting' | 'connected' | 'failed'>;

/** The QQ bridge as the agent reports it with `$qq_settings`. */
export interface QQSettingsRecord {
  appId?: string;
  /** Fills the masked App Secret field of the configure form. */
  appSecret?: string;
  sandbox: boolean;
  enabled: boolean;
  configured: boolean;
  runtimeState: QQRuntimeState;
  lastError?: string;
  appIdPreview?: string;
  /** Who may talk to the bot, in the agent's own words. */
  access: string;
}

/** `id` of `user.message` and `warning`: any scalar, only used to form a local id. */
export type ScalarId = string | number | boolean | null;

// ---------------------------------------------------------------------------
// Events

type NoFields = Record<never, never>;

/** The fields the interface reads, per event type. */
export interface EventFields {
  $tab_opened: { workspaceDir?: string; active?: boolean };
  $tab_closed: NoFields;
  $ready: NoFields;
  $needs_setup: NoFields;
  $settings: SettingsSnapshot;
  $sessions: { items: SessionInfo[] };
  $session_loaded: { name: string; messages: ReplayedEntry[]; carryover: SessionCarryover };
  $session_empty: { name: string; sizeBytes: number };
  $session_import_sources: { apps: ExternalSessionApp[] };
  $session_import_result: { imported: number; skipped: number; failed: number };
  'user.message': { id: ScalarId; text: string; turn?: number };
  'model.turn.started': { turn: number; model: string };
  /** Channels other than "content" and "reasoning" are ignored. */
  'model.delta': { turn: number; channel: OpenText<'content' | 'reasoning'>; text: string };
  'model.final': { turn: number; usage?: ModelUsage; costUsd?: number };
  'tool.preparing': { turn: number; callId: string; name: string };
  'tool.intent': { turn: number; callId: string; name: string; args: string };
  'tool.result': { callId: string; output: string; ok: boolean };
  $turn_complete: NoFields;
  $error: { message: string };
  error: { message: string; recoverable: boolean };
  /** Only severity "high" is shown. */
  warning: { id: ScalarId; text: string; severity: OpenText<'low' | 'high'> };
  status: NoFields;
  $confirm_required: {
    id: number;
    kind: 'run_command' | 'run_background';
    command: string;
    prompt: ApprovalPrompt;
  };
  $path_access_required: {
    id: number;
    path: string;
    intent: 'read' | 'write';
    toolName: string;
    sandboxRoot: string;
    allowPrefix: string;
    prompt: ApprovalPrompt;
  };
  $choice_required: { id: number; question: string; options: ChoiceOption[]; allowCustom: boolean };
  $plan_required: { id: number; plan: string; summary?: string; steps?: PlanStep[] };
  $checkpoint_required: {
    id: number;
    stepId: string;
    title?: string;
    result: string;
    notes?: string;
    completed: number;
    total: number;
  };
  $revision_required: { id: number; reason: string; remainingSteps: PlanStep[]; summary?: string };
  $step_completed: { stepId: string; result: string };
  $plan_cleared: NoFields;
  $mention_results: { nonce: number; query: string; results: string[] };
  $mention_preview: { nonce: number; path: string; head: string; totalLines: number };
  $mcp_specs: { specs: McpSpecInfo[]; bridged: boolean };
  $skills: { items: SkillInfo[] };
  $ctx_breakdown: { reservedTokens: number; logTokens?: number };
  $memory: { entries: MemoryEntryInfo[] };
  $memory_detail: { detail: MemoryDetail };
  $jobs: { items: JobInfo[] };
  $balance: { currency: string; total: number; isAvailable: boolean; balanceInfos?: BalanceInfoItem[] };
  $qq_settings: QQSettingsRecord;
  $retry_result: { text: string };
  $btw_result: { answer: string };
}

export type IncomingEventType = keyof EventFields;

/** One agent event as read; `tabId` is absent when the line had no text `tabId`. */
export type IncomingEvent = {
  [K in IncomingEventType]: { type: K; tabId?: string } & EventFields[K];
}[IncomingEventType];

export type EventOf<K extends IncomingEventType> = Extract<IncomingEvent, { type: K }>;
