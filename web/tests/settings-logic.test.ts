import { afterEach, describe, expect, it } from 'vitest';
import { setLang, t } from '../src/i18n';
import type { Settings } from '../src/App/types';
import {
  PAGE_IDS,
  SEARCH_ENGINE_API_KEY_FIELDS,
  SEARCH_ENGINES,
  apiKeyHint,
  budgetPatch,
  cacheHitRate,
  canSaveCustomModel,
  credentialsRowFor,
  endpointPatch,
  formatBalance,
  formatSessionCost,
  memoryEntryTitle,
  memoryKindLabel,
  pageDescKey,
  pageLabelKey,
  searchEngineLabelKey,
  searchKeyClearPatch,
  searchKeyNameKey,
  searchKeySavePatch,
  splitCodeMarkup,
  subagentModelsPatch,
  systemEventsShown,
  trimmedTextPatch,
} from '../src/ui/settings-logic';

afterEach(() => setLang('en'));

const base: Settings = {
  reasoningEffort: 'high',
  editMode: 'review',
  budgetUsd: null,
  workspaceDir: '/w',
  recentWorkspaces: [],
  model: 'deepseek-v4-flash',
  version: '1',
};

describe('page keys', () => {
  it('builds every page key from the id and each names a dictionary text', () => {
    expect(pageLabelKey('mcp')).toBe('settings.pageMcpLabel');
    expect(pageDescKey('shortcuts')).toBe('settings.pageShortcutsDesc');
    for (const id of PAGE_IDS) {
      expect(t(pageLabelKey(id))).not.toBe(pageLabelKey(id));
      expect(t(pageDescKey(id))).not.toBe(pageDescKey(id));
    }
    expect(PAGE_IDS).toEqual(['general', 'models', 'mcp', 'skills', 'memory', 'rules', 'billing', 'shortcuts']);
  });

  it('has a label for every engine and a name for every keyed engine', () => {
    for (const e of SEARCH_ENGINES) expect(t(searchEngineLabelKey(e))).toMatch(new RegExp(`^${e} — `));
    expect(SEARCH_ENGINE_API_KEY_FIELDS.map((f) => f.engine)).toEqual([
      'metaso', 'tavily', 'perplexity', 'exa', 'brave', 'ollama',
    ]);
    for (const f of SEARCH_ENGINE_API_KEY_FIELDS) {
      expect(t(searchKeyNameKey(f.engine))).toMatch(/ API key$/);
      expect(f.patchKey).toBe(`${f.engine}ApiKey`);
      expect(f.signupUrl).toMatch(/^https:\/\//);
    }
  });
});

describe('field patches', () => {
  it.each<[string, number | null]>([
    ['12.5', 12.5],
    [' 5 ', 5],
    ['.5', 0.5],
    ['2e3', 2000],
    ['0', 0],
    ['-1', -1],
    ['', null],
    ['   ', null],
  ])('budget %j sends %j', (text, value) => {
    expect(budgetPatch(text)).toEqual({ budgetUsd: value });
  });

  // A typo sends nothing rather than removing the cap.
  it.each(['12,5', '1e', 'abc', 'Infinity', '-Infinity', 'NaN', '1e400', '0x10', '1_000', '5 5', '.', '+'])(
    'budget %j sends nothing',
    (text) => {
      expect(budgetPatch(text)).toBeNull();
    },
  );

  it('trims editor and base URL and sends an empty text as ""', () => {
    expect(trimmedTextPatch('editor', '  code -g ')).toEqual({ editor: 'code -g' });
    expect(trimmedTextPatch('baseUrl', '   ')).toEqual({ baseUrl: '' });
  });

  it.each([
    ['unchanged', 'http://a', 'http://a', null],
    ['unchanged after trimming', '  http://a ', 'http://a', null],
    ['changed', 'http://b', 'http://a', { webSearchEndpoint: 'http://b' }],
    ['emptied with one stored', '  ', 'http://a', { webSearchEndpoint: null }],
    ['empty with none stored', '', undefined, null],
    ['new with none stored', 'http://c', undefined, { webSearchEndpoint: 'http://c' }],
  ])('SearXNG endpoint %s', (_name, draft, stored, patch) => {
    expect(endpointPatch(draft, stored)).toEqual(patch);
  });

  it('saves a trimmed search key under the engine field and clears with null', () => {
    const tavily = SEARCH_ENGINE_API_KEY_FIELDS[1];
    expect(searchKeySavePatch(tavily, '  tvly-1 ')).toEqual({ tavilyApiKey: 'tvly-1' });
    expect(searchKeySavePatch(tavily, '   ')).toBeNull();
    expect(searchKeyClearPatch(tavily)).toEqual({ tavilyApiKey: null });
  });

  it.each([
    ['', 'm', false],
    ['  ', 'm', false],
    ['m', 'm', false],
    [' m ', 'm', false],
    ['other', 'm', true],
  ])('custom model %j with current %j can save: %j', (draft, current, ok) => {
    expect(canSaveCustomModel(draft, current)).toBe(ok);
  });

  it('sends the whole subagent map with one entry changed', () => {
    const s = { ...base, subagentModels: { a: 'pro' as const, b: 'flash' as const } };
    expect(subagentModelsPatch(s, 'b', 'pro')).toEqual({ subagentModels: { a: 'pro', b: 'pro' } });
    expect(subagentModelsPatch(base, 'c', 'flash')).toEqual({ subagentModels: { c: 'flash' } });
    expect(s.subagentModels.b).toBe('flash');
  });

  it.each([
    [undefined, true],
    [true, true],
    [false, false],
  ])('system events %j counts as shown: %j', (value, shown) => {
    expect(systemEventsShown({ ...base, showSystemEvents: value })).toBe(shown);
  });
});

describe('credentials row', () => {
  it.each([
    [undefined, 'none'],
    ['bing', 'none'],
    ['searxng', 'endpoint'],
    ['exa', 'apiKey'],
  ] as const)('engine %j gives %s', (engine, kind) => {
    expect(credentialsRowFor({ ...base, webSearchEngine: engine }).kind).toBe(kind);
  });

  it('carries the stored prefix of the selected engine only', () => {
    const s: Settings = { ...base, webSearchEngine: 'brave', webSearchApiKeys: { brave: 'BSA1', exa: 'e' } };
    expect(credentialsRowFor(s)).toMatchObject({ kind: 'apiKey', prefix: 'BSA1', field: { patchKey: 'braveApiKey' } });
    expect(credentialsRowFor({ ...s, webSearchApiKeys: { exa: 'e' } })).toMatchObject({ prefix: undefined });
  });
});

describe('texts', () => {
  it('shows a key prefix or "(not set)"', () => {
    const set = apiKeyHint('sk-ab');
    expect(t(set.key, set.params)).toBe('Set · sk-ab…');
    for (const none of [undefined, '']) expect(t(apiKeyHint(none).key)).toBe('(not set)');
  });

  it('replaces only the first underscore of a memory kind and prefers the description', () => {
    expect(memoryKindLabel('project_fact_note')).toBe('project fact_note');
    expect(memoryKindLabel('user')).toBe('user');
    expect(memoryEntryTitle({ name: 'n', description: 'd' })).toBe('d');
    expect(memoryEntryTitle({ name: 'n', description: '' })).toBe('n');
    expect(memoryEntryTitle({ name: 'n' })).toBe('n');
  });

  it('splits the MCP format hint into text and code runs', () => {
    expect(splitCodeMarkup('Format: <code>a=b c</code> or <code>x</code>')).toEqual([
      { code: false, text: 'Format: ' },
      { code: true, text: 'a=b c' },
      { code: false, text: ' or ' },
      { code: true, text: 'x' },
    ]);
    expect(splitCodeMarkup('<b>plain</b>')).toEqual([{ code: false, text: '<b>plain</b>' }]);
  });
});

describe('billing figures', () => {
  it.each([
    [null, '—'],
    [{ currency: 'USD', total: 12.3, isAvailable: true, infos: [] }, '$ 12.30'],
    [{ currency: 'CNY', total: 5, isAvailable: false, infos: [] }, '¥ 5.00'],
    [{ currency: 'EUR', total: 1.005, isAvailable: true, infos: [] }, '¥ 1.00'],
  ])('balance %j shows %j', (balance, text) => {
    expect(formatBalance(balance)).toBe(text);
  });

  it.each([
    [1, 'CNY', '¥ 7.2000'],
    [1, 'USD', '$ 1.0000'],
    [0.00012, 'USD', '$ 0.0001'],
  ] as const)('cost %j USD in %s shows %j', (usd, currency, text) => {
    expect(formatSessionCost(usd, currency)).toBe(text);
  });

  it.each([
    [0, 0, '0%'],
    [1, 2, '33%'],
    [2, 1, '67%'],
    [5, 0, '100%'],
  ])('hit %j miss %j gives %j', (hit, miss, rate) => {
    expect(cacheHitRate(hit, miss)).toBe(rate);
  });
});
