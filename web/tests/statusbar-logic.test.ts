import { describe, expect, it } from 'vitest';
import { initialState } from '../src/App/state';
import type { Balance, UsageStats } from '../src/App/types';
import {
  apiHost,
  apiTooltip,
  balanceText,
  cacheHitRate,
  connectionState,
  formatMoney,
  tokenCount,
  tokenLabel,
} from '../src/ui/panels-logic';
import { workspaceLabel } from '../src/ui/sidebar-logic';

const usage = (over: Partial<UsageStats>): UsageStats => ({ ...initialState().usage, ...over });

describe('tokens and cache', () => {
  it.each([
    [999, '999'],
    [1_000, '1.0k'],
    [1_234, '1.2k'],
    [0, '0'],
    [1_500_000, '1500.0k'],
  ])('token label of %i', (n, text) => expect(tokenLabel(n)).toBe(text));

  it.each([
    ['prompt total', { totalPromptTokens: 5_000, reservedTokens: 1_000, liveLogTokens: 1_000 }, 5_000],
    ['hits and misses when no prompt total', { cacheHitTokens: 3_000, cacheMissTokens: 1_000 }, 4_000],
    ['live context when larger', { totalPromptTokens: 100, reservedTokens: 2_000, liveLogTokens: 500 }, 2_500],
  ])('token count from %s', (_n, over, want) => expect(tokenCount(usage(over))).toBe(want));

  it.each([
    [{ cacheHitTokens: 0, cacheMissTokens: 0 }, 0],
    [{ cacheHitTokens: 2, cacheMissTokens: 1 }, 67],
    [{ cacheHitTokens: 1, cacheMissTokens: 199 }, 1],
  ])('cache rate %j', (over, want) => expect(cacheHitRate(usage(over))).toBe(want));
});

describe('money', () => {
  it.each([
    [0.01, 'CNY', '¥ 0.0720'],
    [0.01, 'USD', '$ 0.0100'],
    [0, 'CNY', '¥ 0.0000'],
    [1.23456, 'USD', '$ 1.2346'],
  ] as const)('%d USD in %s', (usd, cur, text) => expect(formatMoney(usd, cur)).toBe(text));

  const bal = (over: Partial<Balance>): Balance => ({ currency: 'CNY', total: 0, isAvailable: true, infos: [], ...over });

  it.each([
    ['no balance', null, '—'],
    [
      'every entry in its own currency',
      bal({ infos: [{ currency: 'USD', total: 10 }, { currency: 'CNY', total: 5 }] }),
      '$ 10.00 / ¥ 5.00',
    ],
    ['the balance itself without entries', bal({ currency: 'USD', total: 3.456 }), '$ 3.46'],
    ['any currency other than USD reads as ¥', bal({ currency: 'EUR', total: 1 }), '¥ 1.00'],
  ])('%s', (_n, b, text) => expect(balanceText(b)).toBe(text));
});

describe('connection and workspace', () => {
  it.each([
    [undefined, 'api.deepseek.com', 'API · api.deepseek.com'],
    ['', 'api.deepseek.com', 'API · api.deepseek.com'],
    ['https://proxy.example/v1', 'proxy.example/v1', 'API · https://proxy.example/v1'],
    ['HTTP://10.0.0.2:8080', '10.0.0.2:8080', 'API · HTTP://10.0.0.2:8080'],
    ['ftp://x', 'ftp://x', 'API · ftp://x'],
  ])('base URL %j', (url, host, tip) => {
    expect(apiHost(url)).toBe(host);
    expect(apiTooltip(url)).toBe(tip);
  });

  it('state reads offline before ready, then busy or online', () => {
    expect([connectionState(false, true), connectionState(true, true), connectionState(true, false)]).toEqual([
      'offline',
      'busy',
      'online',
    ]);
  });

  it.each([
    ['/home/u/proj', 'proj'],
    ['C:\\work\\app', 'app'],
    ['C:\\work\\app\\', 'ws'],
    ['/', 'ws'],
  ])('workspace %j', (dir, label) => expect(workspaceLabel(dir, 'ws')).toBe(label));
});
