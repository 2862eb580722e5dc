import { describe, expect, it } from 'vitest';
import {
  applyEarlyAppearance,
  applyFontFamily,
  applyFontScale,
  applyThemeAndStyle,
  FONT_FAMILY_STACK,
  startAppearance,
  toggleCurrency,
  type KeyValueStore,
} from '../src/theme';

function store(values: Record<string, string> = {}): KeyValueStore & { values: Record<string, string> } {
  return {
    values,
    getItem: (k) => (k in values ? values[k] : null),
    setItem: (k, v) => {
      values[k] = v;
    },
  };
}

describe('appearance at start', () => {
  it.each([
    [{}, 'dark', 'graphite'],
    [{ 'varnosil.theme': 'light' }, 'light', 'sandstone'],
    [{ 'varnosil.theme': 'light', 'varnosil.themeStyle': 'porcelain' }, 'light', 'porcelain'],
    [{ 'varnosil.theme': 'light', 'varnosil.themeStyle': 'midnight' }, 'dark', 'midnight'],
    [{ 'varnosil.theme': 'Light', 'varnosil.themeStyle': 'Midnight' }, 'dark', 'graphite'],
  ])('%j starts %s with %s', (values, theme, style) => {
    const a = startAppearance(store(values));
    expect([a.theme, a.themeStyle]).toEqual([theme, style]);
  });

  it('defaults the other preferences and reads the currency exactly', () => {
    expect(startAppearance(store())).toEqual({
      theme: 'dark',
      themeStyle: 'graphite',
      fontScale: 'medium',
      fontFamily: 'sans',
      customFontFamily: '',
      currency: 'CNY',
    });
    expect(startAppearance(store({ 'varnosil.currency': 'usd' })).currency).toBe('CNY');
    expect(startAppearance(store({ 'varnosil.currency': 'USD' })).currency).toBe('USD');
  });

  it('the early step sets the stored palette only, and nothing when nothing valid is stored', () => {
    const root = document.createElement('html');
    applyEarlyAppearance(store({ 'varnosil.themeStyle': 'porcelain', 'varnosil.fontScale': 'large' }), root);
    expect(root.getAttribute('data-theme')).toBe('light');
    expect(root.getAttribute('data-theme-style')).toBe('porcelain');
    expect(root.style.getPropertyValue('zoom')).toBe('');
    const bare = document.createElement('html');
    applyEarlyAppearance(store({ 'varnosil.theme': 'blue' }), bare);
    expect(bare.hasAttribute('data-theme')).toBe(false);
  });
});

describe('apply steps', () => {
  it('write the root element and store normalised values', () => {
    const s = store();
    const root = document.createElement('html');
    applyThemeAndStyle(root, s, 'dark', 'midnight');
    applyFontScale(root, s, 'large');
    applyFontFamily(root, s, 'custom', '  Fira Code  ');
    expect(root.getAttribute('data-theme-style')).toBe('midnight');
    expect(root.style.getPropertyValue('--font-sans')).toBe('Fira Code');
    expect(s.values).toEqual({
      'varnosil.theme': 'dark',
      'varnosil.themeStyle': 'midnight',
      'varnosil.fontScale': 'large',
      'varnosil.fontFamily': 'custom',
      'varnosil.customFontFamily': '  Fira Code  ',
    });
    applyFontFamily(root, s, 'custom', '   ');
    expect(root.style.getPropertyValue('--font-sans')).toBe(FONT_FAMILY_STACK.sans);
  });

  it('toggling the currency stores it and tells the window', () => {
    const s = store();
    const seen: unknown[] = [];
    window.addEventListener('varnosil:currency', (e) => seen.push((e as CustomEvent).detail));
    expect(toggleCurrency('CNY', s, window)).toBe('USD');
    expect(toggleCurrency('USD', s, window)).toBe('CNY');
    expect(seen).toEqual(['USD', 'CNY']);
    expect(s.values['varnosil.currency']).toBe('CNY');
  });
});
