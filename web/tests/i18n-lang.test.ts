import { act, cleanup, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../src/i18n';

const STORAGE_KEY = 'varnosil.lang';

/** A fresh copy of the module, started with the given storage and browser tag. */
async function start(stored: string | null, tag: string | undefined) {
  vi.resetModules();
  localStorage.clear();
  if (stored !== null) localStorage.setItem(STORAGE_KEY, stored);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag as string);
  document.documentElement.setAttribute('lang', 'en');
  return import('../src/i18n');
}

const rootLang = (): string | null => document.documentElement.getAttribute('lang');

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('start language', () => {
  it.each<[string | null, string | undefined, Lang]>([
    ['de', 'en-US', 'de'],
    ['zh-CN', 'de-DE', 'zh-CN'],
    ['en', 'zh-CN', 'en'],
    ['zh-cn', 'de-AT', 'de'], // stored code in other case is not a code
    ['fr', 'zh-TW', 'zh-CN'],
    ['', 'de', 'de'],
    [null, 'zh-HK', 'zh-CN'],
    [null, 'ZH', 'zh-CN'],
    [null, 'de-AT', 'de'],
    [null, 'DE-ch', 'de'],
    [null, 'fr-FR', 'en'],
    [null, 'en-GB', 'en'],
    [null, '', 'en'],
    [null, undefined, 'en'],
  ])('stored %j with browser tag %j starts in %s', async (stored, tag, expected) => {
    const i18n = await start(stored, tag);
    expect(i18n.getLang()).toBe(expected);
    expect(rootLang()).toBe(expected);
    expect(localStorage.getItem(STORAGE_KEY)).toBe(stored);
  });

  it('treats a storage read error as nothing stored', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const i18n = await start(null, 'de-DE');
    expect(i18n.getLang()).toBe('de');
  });
});

describe('languages', () => {
  it('lists the three languages in order, each with its own label', async () => {
    const i18n = await start(null, 'en-US');
    expect(i18n.getSupportedLangs()).toEqual(['en', 'zh-CN', 'de']);
    expect(i18n.getSupportedLangs().map(i18n.getLangLabel)).toEqual(['English', '简体中文', 'Deutsch']);
  });

  it('hands out a copy of the list', async () => {
    const i18n = await start(null, 'en-US');
    i18n.getSupportedLangs().reverse();
    expect(i18n.getSupportedLangs()).toEqual(['en', 'zh-CN', 'de']);
  });
});

describe('setLang', () => {
  it('switches, stores, sets the root lang and tells subscribers in order', async () => {
    const i18n = await start(null, 'en-US');
    const calls: string[] = [];
    i18n.subscribeLang(() => calls.push(`a:${i18n.getLang()}`));
    i18n.subscribeLang(() => calls.push(`b:${i18n.getLang()}`));
    i18n.subscribeLang(() => calls.push(`c:${i18n.getLang()}`));

    i18n.setLang('de');
    expect(i18n.getLang()).toBe('de');
    expect(localStorage.getItem(STORAGE_KEY)).toBe('de');
    expect(rootLang()).toBe('de');
    expect(calls).toEqual(['a:de', 'b:de', 'c:de']);

    i18n.setLang('zh-CN');
    expect(rootLang()).toBe('zh-CN');
    expect(calls.slice(3)).toEqual(['a:zh-CN', 'b:zh-CN', 'c:zh-CN']);
  });

  it.each(['en', 'fr', 'zh-cn', 'EN', ''])('does nothing for %j when English is current', async (code) => {
    const i18n = await start(null, 'en-US');
    const listener = vi.fn();
    i18n.subscribeLang(listener);
    i18n.setLang(code as Lang);
    expect(i18n.getLang()).toBe('en');
    expect(localStorage.getItem(STORAGE_KEY)).toBeNull();
    expect(listener).not.toHaveBeenCalled();
  });

  it('still switches when storage cannot be written', async () => {
    const i18n = await start(null, 'en-US');
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    const listener = vi.fn();
    i18n.subscribeLang(listener);
    i18n.setLang('de');
    expect(i18n.getLang()).toBe('de');
    expect(rootLang()).toBe('de');
    expect(listener).toHaveBeenCalledOnce();
  });

  it('stops telling a subscriber once it unsubscribes, even during a change', async () => {
    const i18n = await start(null, 'en-US');
    const calls: string[] = [];
    const offA = i18n.subscribeLang(() => {
      calls.push('a');
      offA();
    });
    const offB = i18n.subscribeLang(() => calls.push('b'));
    i18n.setLang('de');
    expect(calls).toEqual(['a', 'b']);
    offB();
    i18n.setLang('en');
    expect(calls).toEqual(['a', 'b']);
  });
});

describe('useLang', () => {
  it('renders the component again on every change', async () => {
    const i18n = await start(null, 'en-US');
    let renders = 0;
    function Probe() {
      renders += 1;
      const lang = i18n.useLang();
      return createElement('span', { 'data-testid': 'probe' }, `${lang}|${i18n.t('settings.title')}`);
    }
    render(createElement(Probe));
    expect(screen.getByTestId('probe').textContent).toBe('en|Settings');

    act(() => i18n.setLang('zh-CN'));
    expect(screen.getByTestId('probe').textContent).toMatch(/^zh-CN\|/);

    const before = renders;
    act(() => i18n.setLang('zh-CN'));
    expect(renders).toBe(before);

    act(() => i18n.setLang('de'));
    expect(screen.getByTestId('probe').textContent).toMatch(/^de\|/);
  });
});
