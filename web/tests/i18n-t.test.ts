import { afterEach, describe, expect, it } from 'vitest';
import { getDictionary, overlayDictionary, setLang, t, tn, type Lang, type TKey } from '../src/i18n';
import { en, type DictionaryOverlay } from '../src/i18n/en';

// The test environment reports an English browser and stores nothing.

describe('t lookup', () => {
  it.each([
    ['no.such.key'],
    ['settings.nope'],
    ['settings.title.more'], // walks past a text
    ['settings.webSearchApiKey'], // names a group
    ['app'],
    ['app.skill.scope'],
    ['toString'],
    ['constructor'],
    ['settings.__proto__'],
    [''],
    ['settings.'],
  ])('returns the key itself for %j', (key) => {
    expect(t(key as TKey)).toBe(key);
  });

  it('returns the text of the current language', () => {
    expect(t('settings.title')).toBe('Settings');
    expect(t('app.skill.scope.builtin')).toBe('Builtin');
  });

  it('rejects unknown keys at type-check time', () => {
    // @ts-expect-error not a key of the dictionary
    expect(t('no.such.key')).toBe('no.such.key');
    // @ts-expect-error a group is not a text
    expect(t('settings.webSearchApiKey')).toBe('settings.webSearchApiKey');
  });
});

describe('t placeholders', () => {
  it.each<[TKey, Record<string, string | number> | undefined, string]>([
    ['composer.queueCount', undefined, 'queued {n}'],
    ['composer.queueCount', {}, 'queued {n}'],
    ['settings.mcpConfigured', { count: 3 }, 'Configured · 3'],
    ['composer.queueCount', { n: 12345 }, 'queued 12345'],
    ['composer.queueCount', { n: 1234567.5 }, 'queued 1234567.5'],
    ['sidebarPanel.minutesAgo', { n: 0 }, '0m ago'],
    ['settings.qqSummaryDetail', { appId: 'A' }, 'A · {environment} · {access}'],
    ['app.session.format', { month: '05', day: '06', hour: 15, minute: '30' }, 'Session 05-06 15:30'],
    ['markdown.localLinkTitle', { href: '', other: 'x' }, 'open '],
    ['thread.alwaysAllow', { prefix: 'git status' }, 'Always allow "git status"'],
  ])('%s with %j gives %j', (key, params, expected) => {
    expect(t(key, params)).toBe(expected);
  });

  it('does not search replaced values for placeholders again', () => {
    expect(
      t('settings.qqSummaryDetail', {
        appId: '{environment}',
        environment: 'Sandbox',
        access: '{appId}',
      }),
    ).toBe('{environment} · Sandbox · {appId}');
    expect(t('contextPanel.mcpReadySome', { ready: '{count}', count: 4 })).toBe('{count}/4 ready');
  });

  it('ignores inherited properties of the parameters', () => {
    const params = Object.create({ n: 'inherited' }) as Record<string, string>;
    expect(t('composer.queueCount', params)).toBe('queued {n}');
  });
});

describe('overlayDictionary', () => {
  const overlay: DictionaryOverlay = {
    app: { skill: { scope: { global: 'Global (de)' } }, toast: { cleared: 'Geleert' } },
    palette: { empty: 'Keine Treffer' },
  };
  const merged = overlayDictionary(en, overlay);

  it('replaces texts key by key at every depth', () => {
    expect(merged.app.skill.scope.global).toBe('Global (de)');
    expect(merged.app.toast.cleared).toBe('Geleert');
    expect(merged.palette.empty).toBe('Keine Treffer');
  });

  it('keeps English for every key the overlay lacks, also beside replaced ones', () => {
    expect(merged.app.skill.scope.builtin).toBe(en.app.skill.scope.builtin);
    expect(merged.app.skill.generic).toBe(en.app.skill.generic);
    expect(merged.app.toast.copied).toBe(en.app.toast.copied);
    expect(merged.app.titlebar).toEqual(en.app.titlebar);
    expect(merged.settings).toEqual(en.settings);
  });

  it('leaves the base untouched and ignores keys or shapes the base does not have', () => {
    const odd = {
      app: { skill: 'flat text where a group belongs', extra: 'x' },
      settings: { title: { nested: 'group where a text belongs' } },
      unknownGroup: { a: 'b' },
    } as unknown as DictionaryOverlay;
    const result = overlayDictionary(en, odd);
    expect(result).toEqual(en);
    expect(result.app).not.toBe(en.app);
    expect(en.app.skill.scope.global).toBe('Global');
  });

  it('German falls back to English for keys it leaves out', () => {
    const german = getDictionary('de');
    expect(german.sidebarPanel.workspace).toBe(en.sidebarPanel.workspace);
    expect(german.sidebarPanel.switchWorkspace).toBe(en.sidebarPanel.switchWorkspace);
  });
});

describe('tn plural forms', () => {
  afterEach(() => setLang('en'));

  it.each<[Lang, number, string]>([
    ['en', 1, '1 file'],
    ['en', 0, '0 files'],
    ['en', 2, '2 files'],
    ['en', 1.5, '1.5 files'],
    ['de', 1, '1 Datei'],
    ['de', 21, '21 Dateien'],
    ['zh-CN', 1, '1 个文件'],
  ])('%s, %d', (lang, count, text) => {
    setLang(lang);
    expect(tn('contextPanel.filesCount', { count })).toBe(text);
  });

  it('reads the count from the named parameter', () => {
    expect(tn('thread.keepSteps', { n: 1 }, 'n')).toBe('Keep 1 remaining step');
    expect(tn('sidebarPanel.importResult', { imported: 1, skipped: 3, failed: 0 }, 'imported')).toBe(
      'Imported 1 session, skipped 3, failed 0.',
    );
  });
});
