// Records of one tab's state and the actions of its reducer.
import type {
  ApprovalPrompt,
  BalanceInfoItem,
  CheckpointVerdict,
  ChoiceOption,
  EventFields,
  ExternalSessionApp,
  IncomingEvent,
  JobInfo,
  McpSpecInfo,
  MemoryDetail,
  MemoryEntryInfo,
  PlanStep,
  PlanVerdict,
  RevisionVerdict,
  SessionInfo,
  SettingsPatch,
  SettingsSnapshot,
  SkillInfo,
} from '../protocol';
import type { QQDesktopSettingsState } from '../qq-settings';

export type {
  ApprovalPrompt,
  BalanceInfoItem,
  ExternalSessionApp,
  JobInfo,
  McpSpecInfo,
  MemoryDetail,
  MemoryEntryInfo,
  PlanStep,
  SessionInfo,
  SettingsPatch,
  SkillInfo,
};

// ---------------------------------------------------------------------------
// Transcript

export interface TextSegment {
  kind: 'text';
  /** Markdown. */
  text: string;
}

export interface ReasoningSegment {
  kind: 'reasoning';
  text: string;
}

export interface ToolSegment {
  kind: 'tool';
  callId: string;
  name: string;
  /** The call's arguments as JSON text; empty while the call is being prepared. */
  args: string;
  /** Milliseconds since 1970 when the segment was created; 0 for a replayed call. */
  startedAt: number;
  result?: string;
  ok?: boolean;
  /** From `startedAt` to the result; 0 for a replayed call. */
  durationMs?: number;
}

/** One piece of an assistant reply, in arrival order. */
export type AssistantSegment = TextSegment | ReasoningSegment | ToolSegment;

export type TextSegmentKind = 'text' | 'reasoning';

export interface SkillOrigin {
  name: string;
  runAs: 'inline' | 'subagent';
}

export interface UserMessage {
  kind: 'user';
  text: string;
  clientId: string;
  turn: number;
  /** Set when the message started a skill. */
  skill?: SkillOrigin;
}

export interface AssistantMessage {
  kind: 'assistant';
  /** The agent's turn number; at most one assistant message per turn. */
  turn: number;
  segments: AssistantSegment[];
  /** True while the reply streams. */
  pending: boolean;
}

export interface StatusMessage {
  kind: 'status';
  text: string;
}

export interface WarningMessage {
  kind: 'warning';
  id: string;
  text: string;
  severity: 'low' | 'high';
}

export interface ErrorMessage {
  kind: 'error';
  message: string;
  id: string;
  recoverable?: boolean;
}

export type ChatMessage = UserMessage | AssistantMessage | StatusMessage | WarningMessage | ErrorMessage;

// ---------------------------------------------------------------------------
// Open requests, each identified by the agent's integer id

export type PendingConfirm = EventFields['$confirm_required'];

export type PendingPathAccess = EventFields['$path_access_required'];

export interface PendingChoice {
  id: number;
  question: string;
  options: ChoiceOption[];
  allowCustom: boolean;
}

export interface PendingPlan {
  id: number;
  plan: string;
  summary?: string;
  steps?: PlanStep[];
}

export interface PendingCheckpoint {
  id: number;
  stepId: string;
  title?: string;
  result: string;
  notes?: string;
  completed: number;
  total: number;
}

export interface PendingRevision {
  id: number;
  reason: string;
  remainingSteps: PlanStep[];
  summary?: string;
}

/** The approved plan being carried out. */
export interface ActivePlan {
  plan: string;
  summary?: string;
  steps: PlanStep[];
  /** In order of completion, without repeats. */
  completedStepIds: string[];
  stepResults: Record<string, string>;
}

// ---------------------------------------------------------------------------
// Totals, settings and panels

/** Running totals of the tab's conversation; money in US dollars. */
export interface UsageStats {
  totalCostUsd: number;
  totalPromptTokens: number;
  totalCompletionTokens: number;
  cacheHitTokens: number;
  cacheMissTokens: number;
  /** null before the first model call that reported tokens. */
  lastCallCacheHit: number | null;
  lastCallCacheMiss: number | null;
  /** System prompt and tool descriptions. */
  reservedTokens: number;
  /** The current conversation log. */
  liveLogTokens: number;
}

/** The agent's settings as last reported by `$settings`. */
export type Settings = SettingsSnapshot;

export interface Balance {
  currency: string;
  total: number;
  isAvailable: boolean;
  infos: BalanceInfoItem[];
}

/** A file the agent touched in this conversation: "c" read into context, "m" modified. */
export interface SessionFile {
  /** Exactly as the tool arguments gave it. */
  path: string;
  status: 'c' | 'm';
}

/** One piece of streamed text. */
export interface DeltaBatchItem {
  turn: number;
  channel: 'content' | 'reasoning';
  text: string;
}

export interface FileStat {
  filename: string;
  added: number;
  removed: number;
}

/** Per-file line counts of one reply. */
export interface FileStats {
  entries: FileStat[];
  totalAdded: number;
  totalRemoved: number;
}

export interface MentionResults {
  nonce: number;
  query: string;
  results: string[];
}

export interface MentionPreviewState {
  nonce: number;
  path: string;
  head: string;
  totalLines: number;
}

// ---------------------------------------------------------------------------
// The tab

export interface State {
  /** The agent declared this tab ready. */
  ready: boolean;
  /** The agent needs the model API key first. */
  needsSetup: boolean;
  /** A turn or a side question is running. */
  busy: boolean;
  /** Named by the latest `model.turn.started`. */
  model?: string;
  /** The stored session the tab shows. */
  currentSession?: string;
  messages: ChatMessage[];
  pendingConfirms: PendingConfirm[];
  pendingPathAccess: PendingPathAccess[];
  pendingChoices: PendingChoice[];
  pendingPlans: PendingPlan[];
  pendingCheckpoints: PendingCheckpoint[];
  pendingRevisions: PendingRevision[];
  activePlan: ActivePlan | null;
  usage: UsageStats;
  sessions: SessionInfo[];
  externalImportSources: ExternalSessionApp[];
  settings: Settings | null;
  qq: QQDesktopSettingsState | null;
  balance: Balance | null;
  mentionResults: MentionResults | null;
  mentionPreview: MentionPreviewState | null;
  mcpSpecs: McpSpecInfo[];
  /** The MCP servers are bridged into this session. */
  mcpBridged: boolean;
  skills: SkillInfo[];
  /** Files read or modified in this conversation. */
  sessionFiles: SessionFile[];
  memory: MemoryEntryInfo[];
  /** The memory entry opened last. */
  memoryDetail: MemoryDetail | null;
  jobs: JobInfo[];
  /** The skill being run, set when `skill_run` is sent. */
  activeSkill: SkillOrigin | null;
  /** Prompts typed while busy, sent first-in first-out when the turn ends. */
  queuedSends: string[];
  /** The text returned by `$retry_result`. */
  retryText?: string;
  /** Counts `$retry_result` answers; the composer takes `retryText` each time it grows. */
  retryNonce: number;
}

export type Action =
  | { t: 'send_user'; text: string; clientId: string }
  | { t: 'start_skill'; skill: SkillOrigin; args?: string; clientId: string }
  | { t: 'incoming'; event: IncomingEvent }
  | { t: 'batch_delta'; items: DeltaBatchItem[] }
  /** Several actions in order, reduced in one step. */
  | { t: 'actions'; actions: readonly Action[] }
  | { t: 'rpc_exit'; code: number | null }
  | { t: 'clear' }
  | { t: 'resolve_confirm'; id: number }
  | { t: 'resolve_path_access'; id: number }
  | { t: 'resolve_choice'; id: number }
  | { t: 'resolve_plan'; id: number; verdict: PlanVerdict }
  | { t: 'resolve_checkpoint'; id: number; verdict: CheckpointVerdict }
  | { t: 'resolve_revision'; id: number; verdict: RevisionVerdict }
  | { t: 'dismiss_plan' }
  | { t: 'dismiss_error'; id: string }
  | { t: 'mention_results'; results: MentionResults }
  | { t: 'mention_preview'; preview: MentionPreviewState }
  | { t: 'enqueue_send'; text: string }
  | { t: 'dequeue_send'; index: number }
  | { t: 'shift_queued_send' }
  | { t: 'settings_patch'; patch: SettingsPatch }
  | { t: 'push_status'; text: string };

export type ActionKind = Action['t'];
