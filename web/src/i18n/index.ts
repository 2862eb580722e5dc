import { useSyncExternalStore } from 'react';
import { en, type Dictionary, type DictionaryOverlay, type TKey } from './en';

export type { Dictionary, DictionaryOverlay, TKey } from './en';

export type Lang = 'en' | 'zh-CN' | 'de';

export type TParams = Readonly<Record<string, string | number>>;

export const LANG_STORAGE_KEY = 'varnosil.lang';

const SUPPORTED: readonly Lang[] = ['en', 'zh-CN', 'de'];

const LABELS: Readonly<Record<Lang, string>> = {
  en: 'English',
  'zh-CN': '简体中文',
  de: 'Deutsch',
};

type DictNode = string | { readonly [key: string]: DictNode };

const hasOwn = (obj: object, key: string): boolean =>
  Object.prototype.hasOwnProperty.call(obj, key);

const isGroup = (value: unknown): value is { readonly [key: string]: DictNode } =>
  typeof value === 'object' && value !== null;

/**
 * Copy of `base` where every text present in `overlay` replaces the base text,
 * group by group at every depth. Keys the base lacks are ignored.
 */
export function overlayDictionary(base: Dictionary, overlay: DictionaryOverlay): Dictionary {
  return mergeNode(base as DictNode, overlay as DictNode) as Dictionary;
}

function mergeNode(base: DictNode, overlay: DictNode | undefined): DictNode {
  if (!isGroup(base)) return typeof overlay === 'string' ? overlay : base;
  if (!isGroup(overlay)) return base;
  const out: Record<string, DictNode> = {};
  for (const key of Object.keys(base)) {
    out[key] = mergeNode(base[key], hasOwn(overlay, key) ? overlay[key] : undefined);
  }
  return out;
}

// English is built in; the other languages load on first use, each once.
const LOADERS: Readonly<Record<Exclude<Lang, 'en'>, () => Promise<Dictionary>>> = {
  'zh-CN': () => import('./zh-CN').then((m) => m.zhCN),
  de: () => import('./de').then((m) => overlayDictionary(en, m.de)),
};

const loaded = new Map<Lang, Dictionary>([['en', en]]);
const loading = new Map<Lang, Promise<Dictionary>>();

/** The dictionary of `lang`, loaded once; a failed load is tried again on the next call. */
export function loadDictionary(lang: Lang): Promise<Dictionary> {
  const ready = loaded.get(lang);
  if (ready) return Promise.resolve(ready);
  let pending = loading.get(lang);
  if (!pending) {
    pending = LOADERS[lang as Exclude<Lang, 'en'>]().then(
      (dict) => {
        loaded.set(lang, dict);
        loading.delete(lang);
        return dict;
      },
      (e: unknown) => {
        loading.delete(lang);
        throw e;
      },
    );
    loading.set(lang, pending);
  }
  return pending;
}

export function isLang(value: unknown): value is Lang {
  return typeof value === 'string' && (SUPPORTED as readonly string[]).includes(value);
}

/**
 * First language of a page: an exactly matching stored code, else the
 * browser's language tag ("zh…" and "de…" in any case), else English.
 */
export function detectInitialLang(
  stored: string | null | undefined,
  tag: string | null | undefined,
): Lang {
  if (isLang(stored)) return stored;
  const lower = (tag ?? '').toLowerCase();
  if (lower.startsWith('zh')) return 'zh-CN';
  if (lower.startsWith('de')) return 'de';
  return 'en';
}

function readStoredLang(): string | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage.getItem(LANG_STORAGE_KEY);
  } catch {
    return null;
  }
}

function readBrowserTag(): string | undefined {
  try {
    return typeof navigator === 'undefined' ? undefined : navigator.language;
  } catch {
    return undefined;
  }
}

function storeLang(lang: Lang): void {
  try {
    if (typeof localStorage !== 'undefined') localStorage.setItem(LANG_STORAGE_KEY, lang);
  } catch {
    // Storage may be unavailable; the choice still holds for this page.
  }
}

function applyRootLang(lang: Lang): void {
  try {
    if (typeof document !== 'undefined') document.documentElement.setAttribute('lang', lang);
  } catch {
    // No usable document.
  }
}

let current: Lang = detectInitialLang(readStoredLang(), readBrowserTag());
// The language the last `setLang` asked for; a slower load for an older request is dropped.
let requested: Lang = current;
applyRootLang(current);

/**
 * Resolves once the start language's texts are in (English until then); the interface
 * waits for it before its first paint, so that no text changes language under the user.
 */
export function startLangReady(): Promise<void> {
  return loadDictionary(current).then(
    () => {},
    (e: unknown) => console.error(`dictionary ${current} failed to load; English is shown`, e),
  );
}

const listeners: Array<() => void> = [];

export function getLang(): Lang {
  return current;
}

export function getSupportedLangs(): Lang[] {
  return [...SUPPORTED];
}

export function getLangLabel(lang: Lang): string {
  return LABELS[lang] ?? lang;
}

/** The texts `t` uses for `lang`: English while its dictionary has not loaded. */
export function getDictionary(lang: Lang): Dictionary {
  return loaded.get(lang) ?? en;
}

function applyLang(lang: Lang): void {
  current = lang;
  storeLang(lang);
  applyRootLang(lang);
  for (const listener of [...listeners]) listener();
}

let settling: Promise<void> = Promise.resolve();

/**
 * Switch the interface language; unknown codes and the current one are ignored. A
 * language not loaded yet takes over once its dictionary is in, so the interface never
 * shows a mix (`whenLangSettled` tells when). A later call wins over a load still under
 * way; a failed load keeps the current language.
 */
export function setLang(lang: Lang): void {
  if (!isLang(lang)) return;
  requested = lang;
  if (lang === current || loaded.has(lang)) {
    settling = Promise.resolve();
    if (lang !== current) applyLang(lang);
    return;
  }
  settling = loadDictionary(lang).then(
    () => {
      if (requested === lang && current !== lang) applyLang(lang);
    },
    (e: unknown) => {
      if (requested === lang) requested = current;
      console.error(`dictionary ${lang} failed to load`, e);
    },
  );
}

/** Resolves once the last `setLang` has taken effect (or failed). */
export function whenLangSettled(): Promise<void> {
  return settling;
}

/** Register a callback run after every language change; returns its removal. */
export function subscribeLang(listener: () => void): () => void {
  listeners.push(listener);
  return () => {
    const idx = listeners.indexOf(listener);
    if (idx >= 0) listeners.splice(idx, 1);
  };
}

/** Current language; the calling component renders again when it changes. */
export function useLang(): Lang {
  return useSyncExternalStore(subscribeLang, getLang, getLang);
}

const PLACEHOLDER = /\{(\w+)\}/g;

function lookup(dict: Dictionary, key: string): string | undefined {
  let node: DictNode = dict as DictNode;
  for (const part of key.split('.')) {
    if (!isGroup(node) || !hasOwn(node, part)) return undefined;
    node = node[part];
  }
  return typeof node === 'string' ? node : undefined;
}

/**
 * Text of `key` in the current language, or the key itself when it names no
 * text. Each `{name}` with a matching parameter is replaced in a single pass;
 * others stay as written.
 */
export function t(key: TKey, params?: TParams): string {
  const text = lookup(getDictionary(current), key);
  if (text === undefined) return key;
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    hasOwn(params, name) && params[name] !== undefined ? String(params[name]) : whole,
  );
}

const pluralRules = new Map<Lang, Intl.PluralRules>();

/**
 * `t` for a counted text: the key's "One" form where the language's plural rule puts
 * the count (the parameter `countParam`) in the singular, else the key itself.
 */
export function tn(key: TKey, params: TParams, countParam = 'count'): string {
  const count = Number(params[countParam]);
  let rules = pluralRules.get(current);
  if (!rules) pluralRules.set(current, (rules = new Intl.PluralRules(current)));
  const one = `${key}One`;
  const singular = Number.isFinite(count) && rules.select(count) === 'one' && lookup(getDictionary(current), one) !== undefined;
  return t((singular ? one : key) as TKey, params);
}
