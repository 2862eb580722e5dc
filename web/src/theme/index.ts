// Appearance preferences kept on this device: theme, style, font scale, font family and
// display currency. Pure tables and steps; `App` holds the values.

export const THEME = { DARK: 'dark', LIGHT: 'light' } as const;
export type Theme = (typeof THEME)[keyof typeof THEME];

export const THEME_STYLE = {
  GRAPHITE: 'graphite',
  SANDSTONE: 'sandstone',
  PORCELAIN: 'porcelain',
  MIDNIGHT: 'midnight',
} as const;
export type ThemeStyle = (typeof THEME_STYLE)[keyof typeof THEME_STYLE];

export const THEME_STYLES: readonly ThemeStyle[] = ['graphite', 'sandstone', 'porcelain', 'midnight'];

export const THEME_STYLE_THEME: Record<ThemeStyle, Theme> = {
  graphite: 'dark',
  sandstone: 'light',
  porcelain: 'light',
  midnight: 'dark',
};

export const DEFAULT_THEME_STYLE: Record<Theme, ThemeStyle> = { dark: 'graphite', light: 'sandstone' };

export const FONT_SCALE = { SMALL: 'small', MEDIUM: 'medium', LARGE: 'large' } as const;
export type FontScale = (typeof FONT_SCALE)[keyof typeof FONT_SCALE];
export const FONT_SCALE_ZOOM: Record<FontScale, number> = { small: 0.875, medium: 1.0, large: 1.125 };

export const FONT_FAMILY = { SANS: 'sans', SYSTEM: 'system', SERIF: 'serif', CUSTOM: 'custom' } as const;
export type FontFamily = (typeof FONT_FAMILY)[keyof typeof FONT_FAMILY];
/** Chinese faces users have, after the Latin faces of every stack (the Latin faces have no CJK glyphs). */
export const CJK_FAMILIES = '"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "PingFang SC", "Microsoft YaHei"';
export const FONT_FAMILY_STACK: Record<FontFamily, string> = {
  sans: `"Geist", ${CJK_FAMILIES}, system-ui, sans-serif`,
  system: `-apple-system, system-ui, "Segoe UI", Roboto, ${CJK_FAMILIES}, sans-serif`,
  serif: `Georgia, "Times New Roman", ${CJK_FAMILIES}, serif`,
  custom: `"Geist", ${CJK_FAMILIES}, system-ui, sans-serif`,
};

export type Currency = 'CNY' | 'USD';

export const STORAGE = {
  theme: 'varnosil.theme',
  themeStyle: 'varnosil.themeStyle',
  fontScale: 'varnosil.fontScale',
  fontFamily: 'varnosil.fontFamily',
  customFontFamily: 'varnosil.customFontFamily',
  currency: 'varnosil.currency',
} as const;

export const CURRENCY_EVENT = 'varnosil:currency';

const oneOf =
  <T extends string>(values: readonly T[]) =>
  (v: unknown): v is T =>
    typeof v === 'string' && (values as readonly string[]).includes(v);

export const isTheme = oneOf<Theme>(['dark', 'light']);
export const isThemeStyle = oneOf<ThemeStyle>(THEME_STYLES);
export const isFontScale = oneOf<FontScale>(['small', 'medium', 'large']);
export const isFontFamily = oneOf<FontFamily>(['sans', 'system', 'serif', 'custom']);

export const themeForStyle = (s: ThemeStyle): Theme => THEME_STYLE_THEME[s];
export const defaultStyleForTheme = (t: Theme): ThemeStyle => DEFAULT_THEME_STYLE[t];

/** The part of Storage the appearance reads and writes. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function read(store: KeyValueStore | null, key: string): string | null {
  try {
    return store ? store.getItem(key) : null;
  } catch {
    return null;
  }
}

function write(store: KeyValueStore | null, key: string, value: string): void {
  try {
    store?.setItem(key, value);
  } catch {
    // storage may be full or unavailable: the value still applies for this run
  }
}

export interface Appearance {
  theme: Theme;
  themeStyle: ThemeStyle;
  fontScale: FontScale;
  fontFamily: FontFamily;
  customFontFamily: string;
  currency: Currency;
}

/** Before the first render: the stored palette on the root element, nothing else. */
export function applyEarlyAppearance(store: KeyValueStore | null, root: HTMLElement): void {
  const style = read(store, STORAGE.themeStyle);
  const theme = read(store, STORAGE.theme);
  if (isThemeStyle(style)) {
    root.setAttribute('data-theme-style', style);
    root.setAttribute('data-theme', themeForStyle(style));
  } else if (isTheme(theme)) {
    root.setAttribute('data-theme', theme);
    root.setAttribute('data-theme-style', defaultStyleForTheme(theme));
  }
}

/** `App`'s start values; the stored style wins over the stored theme. */
export function startAppearance(store: KeyValueStore | null): Appearance {
  const style = read(store, STORAGE.themeStyle);
  const theme = read(store, STORAGE.theme);
  const themeStyle: ThemeStyle = isThemeStyle(style) ? style : isTheme(theme) ? defaultStyleForTheme(theme) : 'graphite';
  const scale = read(store, STORAGE.fontScale);
  const family = read(store, STORAGE.fontFamily);
  return {
    theme: themeForStyle(themeStyle),
    themeStyle,
    fontScale: isFontScale(scale) ? scale : 'medium',
    fontFamily: isFontFamily(family) ? family : 'sans',
    customFontFamily: read(store, STORAGE.customFontFamily) ?? '',
    currency: read(store, STORAGE.currency) === 'USD' ? 'USD' : 'CNY',
  };
}

export function fontStack(family: FontFamily, custom: string): string {
  const trimmed = custom.trim();
  if (family === 'custom' && trimmed !== '') return trimmed;
  return FONT_FAMILY_STACK[family] ?? FONT_FAMILY_STACK.sans;
}

export function applyThemeAndStyle(root: HTMLElement, store: KeyValueStore | null, theme: Theme, style: ThemeStyle): void {
  root.setAttribute('data-theme', theme);
  root.setAttribute('data-theme-style', style);
  write(store, STORAGE.theme, theme);
  write(store, STORAGE.themeStyle, style);
}

export function applyFontScale(root: HTMLElement, store: KeyValueStore | null, scale: FontScale): void {
  root.style.setProperty('zoom', String(FONT_SCALE_ZOOM[scale]));
  write(store, STORAGE.fontScale, scale);
}

export function applyFontFamily(root: HTMLElement, store: KeyValueStore | null, family: FontFamily, custom: string): void {
  root.style.setProperty('--font-sans', fontStack(family, custom));
  write(store, STORAGE.fontFamily, family);
  write(store, STORAGE.customFontFamily, custom);
}

export const nextCurrency = (c: Currency): Currency => (c === 'CNY' ? 'USD' : 'CNY');

/** Stores the toggled currency and tells every listener through the window event. */
export function toggleCurrency(current: Currency, store: KeyValueStore | null, target: Window): Currency {
  const next = nextCurrency(current);
  write(store, STORAGE.currency, next);
  target.dispatchEvent(new CustomEvent(CURRENCY_EVENT, { detail: next }));
  return next;
}
