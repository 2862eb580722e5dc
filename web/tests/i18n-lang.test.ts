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

/** `setLang`, resolved once the switch has taken effect. */
function switched(i18n: typeof import('../src/i18n'), lang: Lang): Promise<void> {
  i18n.setLang(lang);
  return i18n.whenLangSettled();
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

    await switched(i18n, 'de');
    expect(i18n.getLang()).toBe('de');
    expect(localStorage.getItem(STORAGE_KEY)).toBe('de');
    expect(rootLang()).toBe('de');
    expect(calls).toEqual(['a:de', 'b:de', 'c:de']);

    await switched(i18n, 'zh-CN');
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
    await switched(i18n, 'de');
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
    await switched(i18n, 'de');
    expect(calls).toEqual(['a', 'b']);
    offB();
    await switched(i18n, 'en');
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

    await act(() => switched(i18n, 'zh-CN'));
    expect(screen.getByTestId('probe').textContent).toBe('zh-CN|设置');

    const before = renders;
    await act(() => switched(i18n, 'zh-CN'));
    expect(renders).toBe(before);

    await act(() => switched(i18n, 'de'));
    expect(screen.getByTestId('probe').textContent).toBe('de|Einstellungen');
  });
});

describe('loading a language', () => {
  it('switches only once its texts are in, so no text shows in a mix', async () => {
    const i18n = await start(null, 'en-US');
    const listener = vi.fn(() => i18n.t('settings.title'));
    i18n.subscribeLang(listener);
    i18n.setLang('de');
    expect(i18n.getLang()).toBe('en');
    expect(i18n.t('settings.title')).toBe('Settings');
    expect(listener).not.toHaveBeenCalled();
    await i18n.whenLangSettled();
    expect(i18n.getLang()).toBe('de');
    expect(listener).toHaveBeenCalledOnce();
    expect(listener).toHaveReturnedWith('Einstellungen');
  });

  it.each<[Lang, Lang, string | null, number]>([
    ['de', 'en', null, 0],
    ['de', 'zh-CN', 'zh-CN', 1],
    ['zh-CN', 'de', 'de', 1],
  ])('a switch to %s, then at once to %s, ends in the second', async (first, second, stored, calls) => {
    const i18n = await start(null, 'en-US');
    const listener = vi.fn();
    i18n.subscribeLang(listener);
    i18n.setLang(first);
    i18n.setLang(second);
    await i18n.whenLangSettled();
    await i18n.loadDictionary(first); // the first load's end changes nothing
    expect(i18n.getLang()).toBe(second);
    expect(rootLang()).toBe(second);
    expect(localStorage.getItem(STORAGE_KEY)).toBe(stored);
    expect(listener).toHaveBeenCalledTimes(calls);
  });

  it('starts in the stored language, its texts in once the start is ready', async () => {
    const i18n = await start('zh-CN', 'en-US');
    expect(i18n.getLang()).toBe('zh-CN');
    await i18n.startLangReady();
    expect(i18n.t('settings.title')).toBe('设置');
    // The dictionary is kept: a switch back and forth is at once.
    await switched(i18n, 'en');
    i18n.setLang('zh-CN');
    expect(i18n.getLang()).toBe('zh-CN');
  });

  it('keeps the current language when a dictionary fails to load, and tries again later', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.doMock('../src/i18n/de', () => {
      throw new Error('gone');
    });
    const i18n = await start(null, 'en-US');
    await switched(i18n, 'de');
    expect(i18n.getLang()).toBe('en');
    expect(i18n.t('settings.title')).toBe('Settings');
    expect(error).toHaveBeenCalled();
    vi.doUnmock('../src/i18n/de');
    await switched(i18n, 'de');
    expect(i18n.getLang()).toBe('de');
    expect(i18n.t('settings.title')).toBe('Einstellungen');
  });

  it('shows English texts when the start language fails to load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.doMock('../src/i18n/de', () => {
      throw new Error('gone');
    });
    const i18n = await start('de', 'en-US');
    await i18n.startLangReady();
    expect(i18n.getLang()).toBe('de');
    expect(i18n.t('settings.title')).toBe('Settings');
    vi.doUnmock('../src/i18n/de');
  });
});
