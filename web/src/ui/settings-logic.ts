// Pure rules of the settings dialog: page tables, the patch each control sends,
// and the formatting of the hints and billing figures.
import { KNOWN_MODELS } from '../agent-options';
import type { IconKey } from '../icons';
import type { TKey } from '../i18n';
import type { SearchApiKeyField } from '../protocol';
import type {
  SettingsPatch,
  SettingsPatchKey,
  SettingsPatchValues,
  SubagentModel,
  WebSearchApiKeyPrefixes,
  WebSearchEngine,
} from '../protocol';
import type { Currency, FontFamily, FontScale, ThemeStyle } from '../theme';
import type { Balance, Settings } from '../App/types';

// ---------------------------------------------------------------------------
// Pages

export type PageId = 'general' | 'models' | 'mcp' | 'skills' | 'memory' | 'rules' | 'billing' | 'shortcuts';

const upperFirst = (s: string): string => (s === '' ? s : s[0].toUpperCase() + s.slice(1));

/** Dictionary keys of a page's label and description: "settings.pageMcpLabel" for "mcp". */
export function pageLabelKey(id: PageId): TKey {
  return `settings.page${upperFirst(id)}Label` as TKey;
}

export function pageDescKey(id: PageId): TKey {
  return `settings.page${upperFirst(id)}Desc` as TKey;
}

export interface PageMeta {
  id: PageId;
  icon: IconKey;
}

/** The pages in navigation order, with their icons. */
export const PAGE_META: readonly PageMeta[] = [
  { id: 'general', icon: 'cog' },
  { id: 'models', icon: 'brain' },
  { id: 'mcp', icon: 'wrench' },
  { id: 'skills', icon: 'zap' },
  { id: 'memory', icon: 'bookmark' },
  { id: 'rules', icon: 'shield' },
  { id: 'billing', icon: 'coin' },
  { id: 'shortcuts', icon: 'cpu' },
];

export const PAGE_IDS: readonly PageId[] = PAGE_META.map((p) => p.id);

// ---------------------------------------------------------------------------
// Constant tables

export const FONT_SCALES: readonly FontScale[] = ['small', 'medium', 'large'];
export const FONT_FAMILIES: readonly FontFamily[] = ['sans', 'system', 'serif', 'custom'];

/** "settings.fontScaleSmall", "settings.fontFamilyCustom", ... */
export const fontScaleKey = (s: FontScale): TKey => `settings.fontScale${upperFirst(s)}` as TKey;
export const fontFamilyKey = (f: FontFamily): TKey => `settings.fontFamily${upperFirst(f)}` as TKey;
export const themeStyleNameKey = (s: ThemeStyle): TKey => `settings.themeStyle${upperFirst(s)}` as TKey;
export const themeStyleDescKey = (s: ThemeStyle): TKey => `settings.themeStyle${upperFirst(s)}Desc` as TKey;

/** Search engines of the drop-down, in order, with the key of each label. */
export const SEARCH_ENGINES: readonly WebSearchEngine[] = [
  'bing',
  'searxng',
  'metaso',
  'tavily',
  'perplexity',
  'exa',
  'brave',
  'ollama',
];

export const searchEngineLabelKey = (e: WebSearchEngine): TKey => `settings.webSearchEngine${upperFirst(e)}` as TKey;

export type KeyedSearchEngine = keyof WebSearchApiKeyPrefixes;
type SearchKeyPatchKey = SearchApiKeyField;

export interface SearchEngineApiKeyField {
  engine: KeyedSearchEngine;
  patchKey: SearchKeyPatchKey;
  /** The provider's page where a key is made. */
  signupUrl: string;
}

export const SEARCH_ENGINE_API_KEY_FIELDS: readonly SearchEngineApiKeyField[] = [
  { engine: 'metaso', patchKey: 'metasoApiKey', signupUrl: 'https://metaso.cn/search-api/api-keys' },
  { engine: 'tavily', patchKey: 'tavilyApiKey', signupUrl: 'https://app.tavily.com/home' },
  { engine: 'perplexity', patchKey: 'perplexityApiKey', signupUrl: 'https://www.perplexity.ai/settings/api' },
  { engine: 'exa', patchKey: 'exaApiKey', signupUrl: 'https://dashboard.exa.ai/api-keys' },
  { engine: 'brave', patchKey: 'braveApiKey', signupUrl: 'https://api-dashboard.search.brave.com/app/keys' },
  { engine: 'ollama', patchKey: 'ollamaApiKey', signupUrl: 'https://ollama.com/settings/keys' },
];

/** The key row of an engine that needs one; undefined for bing and searxng. */
export function apiKeyFieldFor(engine: WebSearchEngine): SearchEngineApiKeyField | undefined {
  return SEARCH_ENGINE_API_KEY_FIELDS.find((f) => f.engine === engine);
}

export const searchKeyNameKey = (engine: KeyedSearchEngine): TKey => `settings.webSearchApiKey.${engine}` as TKey;

/** The engine the snapshot names; bing when it names none. */
export const selectedEngine = (settings: Settings): WebSearchEngine => settings.webSearchEngine ?? 'bing';

/** The row of credentials under the engine drop-down. */
export type CredentialsRow =
  | { kind: 'none' }
  | { kind: 'endpoint' }
  | { kind: 'apiKey'; field: SearchEngineApiKeyField; prefix: string | undefined };

export function credentialsRowFor(settings: Settings): CredentialsRow {
  const engine = selectedEngine(settings);
  if (engine === 'searxng') return { kind: 'endpoint' };
  const field = apiKeyFieldFor(engine);
  if (!field) return { kind: 'none' };
  const prefix = settings.webSearchApiKeys?.[field.engine];
  return { kind: 'apiKey', field, prefix: prefix === '' ? undefined : prefix };
}

// ---------------------------------------------------------------------------
// Patches

/** A patch of exactly one field. */
export function onePatch<K extends SettingsPatchKey>(key: K, value: SettingsPatchValues[K]): SettingsPatch {
  return { [key]: value } as unknown as SettingsPatch;
}

/** Editor and base URL: sent on every blur, trimmed, an empty text as "". */
export function trimmedTextPatch(key: 'editor' | 'baseUrl', text: string): SettingsPatch {
  return key === 'editor' ? { editor: text.trim() } : { baseUrl: text.trim() };
}

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/**
 * The budget field's patch on leaving it: null (no cap) for a field holding nothing, the
 * number for a finite decimal entry, and nothing at all for anything else, so a typo never
 * removes the cap.
 */
export function budgetPatch(text: string): SettingsPatch | null {
  const trimmed = text.trim();
  if (trimmed === '') return { budgetUsd: null };
  if (!DECIMAL.test(trimmed)) return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? { budgetUsd: value } : null;
}

/** The budget field's text for a cap: empty for none. */
export const budgetText = (budgetUsd: number | null | undefined): string =>
  budgetUsd === null || budgetUsd === undefined ? '' : String(budgetUsd);

/** The model or search key to send: the text trimmed; "" means there is nothing to save. */
export const keyToSave = (text: string): string => text.trim();

/** SearXNG endpoint on blur: nothing when unchanged, null when emptied. */
export function endpointPatch(draft: string, stored: string | undefined): SettingsPatch | null {
  const trimmed = draft.trim();
  if (trimmed === (stored ?? '')) return null;
  return { webSearchEndpoint: trimmed === '' ? null : trimmed };
}

/** Save of a search-engine key: the trimmed text, or nothing for a blank field. */
export function searchKeySavePatch(field: SearchEngineApiKeyField, text: string): SettingsPatch | null {
  const key = keyToSave(text);
  return key === '' ? null : onePatch(field.patchKey, key);
}

export const searchKeyClearPatch = (field: SearchEngineApiKeyField): SettingsPatch => onePatch(field.patchKey, null);

/** Whether the custom-model Save is enabled. */
export function canSaveCustomModel(draft: string, current: string): boolean {
  const trimmed = draft.trim();
  return trimmed !== '' && trimmed !== current;
}

export const isKnownModel = (model: string): boolean => (KNOWN_MODELS as readonly string[]).includes(model);

/** The system-events toggle: anything but an explicit false counts as shown. */
export const systemEventsShown = (settings: Settings): boolean => settings.showSystemEvents !== false;

/** A skill's subagent model as stored; flash when none is stored. */
export function subagentModelOf(settings: Settings, skill: string): SubagentModel {
  return settings.subagentModels?.[skill] ?? 'flash';
}

/** The whole stored map with one skill's entry set. */
export function subagentModelsPatch(settings: Settings, skill: string, model: SubagentModel): SettingsPatch {
  return { subagentModels: { ...(settings.subagentModels ?? {}), [skill]: model } };
}

/** The MCP spec to add, trimmed; null when blank. */
export function mcpSpecToAdd(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

// ---------------------------------------------------------------------------
// Texts

/** Prefix of a stored key as the hint shows it; undefined when none is known. */
export const knownPrefix = (prefix: string | undefined): string | undefined =>
  prefix === undefined || prefix === '' ? undefined : prefix;

/** Hint of a key row: the key that says a prefix is known, or that none is stored. */
export function apiKeyHint(prefix: string | undefined): { key: TKey; params?: { prefix: string } } {
  const p = knownPrefix(prefix);
  return p === undefined ? { key: 'settings.apiKeyNotSet' } : { key: 'settings.apiKeySet', params: { prefix: p } };
}

/** A memory entry's kind with its first underscore shown as a blank. */
export const memoryKindLabel = (kind: string): string => kind.replace('_', ' ');

export const memoryEntryTitle = (entry: { name: string; description?: string }): string =>
  entry.description ? entry.description : entry.name;

/** Splits a dictionary text into plain runs and `<code>` runs. */
export function splitCodeMarkup(text: string): { code: boolean; text: string }[] {
  const out: { code: boolean; text: string }[] = [];
  const re = /<code>([\s\S]*?)<\/code>/g;
  let last = 0;
  for (let m = re.exec(text); m !== null; m = re.exec(text)) {
    if (m.index > last) out.push({ code: false, text: text.slice(last, m.index) });
    out.push({ code: true, text: m[1] });
    last = m.index + m[0].length;
  }
  if (last < text.length) out.push({ code: false, text: text.slice(last) });
  return out;
}

/** Digit grouping of the web view's locale; plain digits when the locale cannot format. */
export function groupDigits(n: number): string {
  try {
    return n.toLocaleString();
  } catch {
    return String(n);
  }
}

/** Wallet balance in its own currency: "$ 12.30", "¥ 5.00", or "—" when unknown. */
export function formatBalance(balance: Balance | null): string {
  if (!balance) return '—';
  const symbol = balance.currency === 'USD' ? '$' : '¥';
  return `${symbol} ${balance.total.toFixed(2)}`;
}

/** The balance's note: insufficient only when a known balance is not available. */
export const balanceLow = (balance: Balance | null): boolean => balance !== null && !balance.isAvailable;

export const CNY_PER_USD = 7.2;

/** Session cost in the display currency with four decimals. */
export function formatSessionCost(usd: number, currency: Currency): string {
  return currency === 'CNY' ? `¥ ${(usd * CNY_PER_USD).toFixed(4)}` : `$ ${usd.toFixed(4)}`;
}

/** Cache hit rate as a whole percentage; 0% without tokens. */
export function cacheHitRate(hit: number, miss: number): string {
  const total = hit + miss;
  return `${total > 0 ? Math.round((hit / total) * 100) : 0}%`;
}

// ---------------------------------------------------------------------------
// Shortcuts page

export const SHORTCUT_ROWS: readonly { name: TKey; keys: readonly string[] }[] = [
  { name: 'settings.shortcutNewChat', keys: ['mod', 'N'] },
  { name: 'settings.shortcutNewTab', keys: ['mod', 'T'] },
  { name: 'settings.shortcutCloseTab', keys: ['mod', 'W'] },
  { name: 'settings.shortcutCommandPalette', keys: ['mod', 'K'] },
  { name: 'settings.shortcutFocusComposer', keys: ['mod', 'L'] },
  { name: 'settings.shortcutSwitchTab', keys: ['mod', 'tab'] },
  { name: 'settings.shortcutAbort', keys: ['esc'] },
  { name: 'settings.shortcutSettings', keys: ['mod', ','] },
];
