// Rules behind the context panel, the jobs popover and the status bar: token and
// money formatting, the context meter, the file tree, job times and groupings.
import { t, type TKey, tn } from '../i18n';
import type { Currency } from '../theme';
import type { Balance, JobInfo, McpSpecInfo, SessionFile, UsageStats } from '../App/types';

export const CONTEXT_MAX_TOKENS = 1_000_000;
export const USD_TO_CNY = 7.2;
export const JOBS_TICK_MS = 600;
export const JOBS_POLL_MS = 1500;
/** The host shown when the settings name no base URL. */
export const DEFAULT_API_HOST = 'api.deepseek.com';

const num = (v: number | null | undefined): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// ---------------------------------------------------------------------------
// Locale helpers (a bad default locale tag makes Intl throw)

let groupFormat: Intl.NumberFormat | null = null;
function grouping(): Intl.NumberFormat {
  if (!groupFormat) {
    try {
      groupFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
    } catch {
      groupFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });
    }
  }
  return groupFormat;
}

/** An integer with the locale's digit grouping. */
export function formatCount(n: number): string {
  return grouping().format(Math.round(num(n)));
}

let collator: Intl.Collator | null = null;
function collation(): Intl.Collator {
  if (!collator) {
    try {
      collator = new Intl.Collator();
    } catch {
      collator = new Intl.Collator('en-US');
    }
  }
  return collator;
}

// ---------------------------------------------------------------------------
// Context meter

export interface ContextMeter {
  reserved: number;
  cached: number;
  used: number;
  free: number;
  /** reserved + used + cached */
  total: number;
  pct: { reserved: number; cached: number; used: number };
}

const pctOf = (n: number): number => Math.min(100, (n / CONTEXT_MAX_TOKENS) * 100);

export function contextMeter(usage: UsageStats): ContextMeter {
  const reserved = num(usage.reservedTokens);
  const hit = num(usage.lastCallCacheHit);
  const miss = num(usage.lastCallCacheMiss);
  const observedLog = Math.max(0, hit + miss - reserved);
  const log = Math.max(num(usage.liveLogTokens), observedLog);
  const cached = Math.min(log, Math.max(0, hit - reserved));
  const used = Math.max(0, log - cached);
  return {
    reserved,
    cached,
    used,
    free: Math.max(0, CONTEXT_MAX_TOKENS - reserved - used - cached),
    total: reserved + used + cached,
    pct: { reserved: pctOf(reserved), cached: pctOf(cached), used: pctOf(used) },
  };
}

// ---------------------------------------------------------------------------
// Tokens, cache and money

/** Hit share of the session's prompt tokens, as a whole percentage. */
export function cacheHitRate(usage: UsageStats): number {
  const hit = num(usage.cacheHitTokens);
  const denominator = hit + num(usage.cacheMissTokens);
  return denominator > 0 ? Math.round((hit / denominator) * 100) : 0;
}

/** The larger of the session's prompt tokens and the live context. */
export function tokenCount(usage: UsageStats): number {
  const prompt = num(usage.totalPromptTokens) || num(usage.cacheHitTokens) + num(usage.cacheMissTokens);
  const live = num(usage.reservedTokens) + num(usage.liveLogTokens);
  return Math.max(prompt, live);
}

/** 1,234 reads "1.2k"; below 1000 the integer. */
export function tokenLabel(n: number): string {
  const v = num(n);
  return v >= 1000 ? `${(v / 1000).toFixed(1)}k` : String(Math.round(v));
}

/** A dollar amount in the display currency: "$ 0.0100" or "¥ 0.0720". */
export function formatMoney(usd: number, currency: Currency): string {
  const amount = num(usd);
  return currency === 'CNY' ? `¥ ${(amount * USD_TO_CNY).toFixed(4)}` : `$ ${amount.toFixed(4)}`;
}

const balancePart = (currency: string, total: number): string =>
  `${currency === 'USD' ? '$' : '¥'} ${num(total).toFixed(2)}`;

/** The agent's balance in its own currencies; never converted. */
export function balanceText(balance: Balance | null | undefined): string {
  if (!balance) return '—';
  if (balance.infos && balance.infos.length > 0) {
    return balance.infos.map((i) => balancePart(i.currency, i.total)).join(' / ');
  }
  return balancePart(balance.currency, balance.total);
}

// ---------------------------------------------------------------------------
// Connection and workspace

/** The configured base URL without its web scheme, or the default host. */
export function apiHost(baseUrl: string | null | undefined): string {
  const url = (baseUrl ?? '').trim();
  return url === '' ? DEFAULT_API_HOST : url.replace(/^https?:\/\//i, '');
}

export function apiTooltip(baseUrl: string | null | undefined): string {
  const url = (baseUrl ?? '').trim();
  return `API · ${url === '' ? DEFAULT_API_HOST : url}`;
}

export type ConnectionState = 'offline' | 'busy' | 'online';

export function connectionState(ready: boolean, busy: boolean): ConnectionState {
  return !ready ? 'offline' : busy ? 'busy' : 'online';
}

// ---------------------------------------------------------------------------
// File tree

export type TreeNode =
  | { kind: 'dir'; depth: number; name: string; key: string }
  | { kind: 'file'; depth: number; name: string; path: string; status: SessionFile['status']; key: string };

/** Folder (components joined by "/"), name and depth of a path with "/" separators; null for none. */
function splitPath(path: string): { dir: string; name: string; depth: number } | null {
  const last = path.lastIndexOf('/');
  if (last < 0) return path === '' ? null : { dir: '', name: path, depth: 0 };
  // Empty components ("//", a leading or trailing "/") are dropped.
  if (path.startsWith('/') || last === path.length - 1 || path.includes('//')) {
    const parts = path.split('/').filter((p) => p !== '');
    if (parts.length === 0) return null;
    return { dir: parts.slice(0, -1).join('/'), name: parts[parts.length - 1], depth: parts.length - 1 };
  }
  let depth = 1;
  for (let i = path.indexOf('/'); i !== last; i = path.indexOf('/', i + 1)) depth++;
  return { dir: path.slice(0, last), name: path.slice(last + 1), depth };
}

/** Directory and file rows of the files in context, directories where first met. */
export function buildSessionTree(files: readonly SessionFile[]): TreeNode[] {
  const entries = files.map((f) => ({ path: f.path.includes('\\') ? f.path.replace(/\\/g, '/') : f.path, status: f.status }));
  // The collator loads the locale's collation data: not for a list with nothing to order.
  if (entries.length > 1) {
    const cmp = collation();
    entries.sort((a, b) => cmp.compare(a.path, b.path));
  }
  const seen = new Set<string>();
  const out: TreeNode[] = [];
  // Neighbours in the order mostly share their folder, whose rows are then already out.
  let lastDir: string | null = null;
  for (const entry of entries) {
    const split = splitPath(entry.path);
    if (!split) continue;
    const { dir, name, depth } = split;
    if (dir !== lastDir) {
      lastDir = dir;
      let start = 0;
      for (let i = 0; i < depth; i++) {
        const end = i === depth - 1 ? dir.length : dir.indexOf('/', start);
        const prefix = dir.slice(0, end);
        if (!seen.has(prefix)) {
          seen.add(prefix);
          out.push({ kind: 'dir', depth: i, name: dir.slice(start, end), key: `d:${prefix}` });
        }
        start = end + 1;
      }
    }
    out.push({ kind: 'file', depth, name, path: entry.path, status: entry.status, key: `f:${out.length}:${entry.path}` });
  }
  return out;
}

/** Left padding of a tree row in px. */
export const treeIndent = (depth: number): number => 4 + 14 * depth;

// ---------------------------------------------------------------------------
// MCP servers

export type McpLight = 'ok' | 'off' | 'pending';

export function mcpLight(spec: McpSpecInfo): McpLight {
  if (spec.parseError || spec.status === 'failed') return 'off';
  return spec.status === 'connected' ? 'ok' : 'pending';
}

/** " · " and the reason, the tool count or the status word. */
export function mcpSuffix(spec: McpSpecInfo): string {
  let text: string;
  if (spec.statusReason) text = spec.statusReason;
  else if (spec.status === 'connected')
    text = typeof spec.toolCount === 'number' ? tn('contextPanel.mcpTools', { count: spec.toolCount }) : t('contextPanel.mcpReady');
  else if (spec.status === 'handshake') text = t('contextPanel.mcpConnecting');
  else if (spec.status === 'disabled') text = t('contextPanel.mcpDisabled');
  else if (spec.status === 'failed') text = t('contextPanel.mcpFailed');
  else text = t('contextPanel.mcpConfigured');
  return ` · ${text}`;
}

export function mcpHeaderRight(specs: readonly McpSpecInfo[], bridged: boolean): string {
  if (specs.length === 0) return '—';
  if (bridged) return t('contextPanel.mcpReadyAll', { count: specs.length });
  const ready = specs.filter((s) => s.status === 'connected').length;
  return t('contextPanel.mcpReadySome', { ready, count: specs.length });
}

// ---------------------------------------------------------------------------
// Auto-approval rules

export interface ApprovalRule {
  pattern: string;
  allow: boolean;
  desc: TKey;
}

const REVIEW_RULES: readonly ApprovalRule[] = [{ pattern: '*', allow: false, desc: 'contextPanel.ruleReview' }];

export function approvalRules(editMode: string | null | undefined): readonly ApprovalRule[] {
  switch (editMode) {
    case 'yolo':
      return [{ pattern: '*', allow: true, desc: 'contextPanel.ruleYolo' }];
    case 'auto':
      return [
        { pattern: 'read_file, list_directory, search_files, *', allow: true, desc: 'contextPanel.ruleReadOnly' },
        { pattern: 'run_command (allowlist)', allow: true, desc: 'contextPanel.ruleShellAllowlist' },
        { pattern: 'edit_file, write_file, run_command (other)', allow: false, desc: 'contextPanel.ruleWritesAsk' },
      ];
    default:
      return REVIEW_RULES;
  }
}

// ---------------------------------------------------------------------------
// Jobs

/** 999ms, 1.0s, 60.0s, 2m5s. */
export function formatElapsed(ms: number): string {
  const v = Math.max(0, Math.floor(num(ms)));
  if (v < 1000) return `${v}ms`;
  if (v < 60_000) return `${(v / 1000).toFixed(1)}s`;
  return `${Math.floor(v / 60_000)}m${Math.floor((v % 60_000) / 1000)}s`;
}

/** A running job's time so far; an exited job carries no end time, so "—". */
export function jobTime(job: JobInfo, now: number): string {
  return job.running ? formatElapsed(now - job.startedAt) : '—';
}

/** Running and exited jobs, each in the agent's order. */
export function splitJobs(jobs: readonly JobInfo[]): { running: JobInfo[]; exited: JobInfo[] } {
  return { running: jobs.filter((j) => j.running), exited: jobs.filter((j) => !j.running) };
}

export const runningCount = (jobs: readonly JobInfo[]): number => jobs.filter((j) => j.running).length;

/** Right-hand reading of an exited job and its tooltip. */
export function jobExit(job: JobInfo): { text: string; title: string } {
  const code = job.exitCode;
  if (code === null || code === undefined) return { text: 'exit ?', title: 'exit —' };
  return { text: code === 0 ? 'ok' : `exit ${code}`, title: `exit ${code}` };
}

/** The "exit N" note of an exited job that failed with a known code, else null. */
export function jobExitNote(job: JobInfo): string | null {
  return !job.running && typeof job.exitCode === 'number' && job.exitCode !== 0 ? `exit ${job.exitCode}` : null;
}
