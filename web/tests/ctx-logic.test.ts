import { describe, expect, it } from 'vitest';
import { initialState } from '../src/App/state';
import type { McpSpecInfo, UsageStats } from '../src/App/types';
import {
  approvalRules,
  buildSessionTree,
  contextMeter,
  mcpHeaderRight,
  mcpLight,
  mcpSuffix,
} from '../src/ui/panels-logic';
import { resolveAgainstWorkspace } from '../src/markdown-links';

const usage = (over: Partial<UsageStats>): UsageStats => ({ ...initialState().usage, ...over });

describe('context meter', () => {
  it.each([
    [
      'log from the last call beyond the reserved part',
      { reservedTokens: 20_000, lastCallCacheHit: 50_000, lastCallCacheMiss: 10_000, liveLogTokens: 30_000 },
      { reserved: 20_000, cached: 30_000, used: 10_000, total: 60_000, free: 940_000 },
    ],
    [
      'cache hits below the reserved size count the whole log as used',
      { reservedTokens: 20_000, lastCallCacheHit: 15_000, lastCallCacheMiss: 25_000, liveLogTokens: 0 },
      { reserved: 20_000, cached: 0, used: 20_000, total: 40_000, free: 960_000 },
    ],
    [
      'a larger live log wins over the observed one',
      { reservedTokens: 1_000, lastCallCacheHit: 3_000, lastCallCacheMiss: 0, liveLogTokens: 5_000 },
      { reserved: 1_000, cached: 2_000, used: 3_000, total: 6_000, free: 994_000 },
    ],
    [
      'before the first call nulls count as 0',
      { reservedTokens: 0, lastCallCacheHit: null, lastCallCacheMiss: null, liveLogTokens: 0 },
      { reserved: 0, cached: 0, used: 0, total: 0, free: 1_000_000 },
    ],
  ])('%s', (_name, over, want) => {
    expect(contextMeter(usage(over))).toMatchObject(want);
  });

  it('percentages follow the window and clamp at 100, free at 0', () => {
    const m = contextMeter(usage({ reservedTokens: 250_000, lastCallCacheHit: 250_000, lastCallCacheMiss: 0, liveLogTokens: 500_000 }));
    expect(m.pct).toEqual({ reserved: 25, cached: 0, used: 50 });
    const big = contextMeter(usage({ reservedTokens: 1_200_000, lastCallCacheHit: 3_000_000, lastCallCacheMiss: 0, liveLogTokens: 0 }));
    expect(big.pct).toEqual({ reserved: 100, cached: 100, used: 0 });
    expect(big.free).toBe(0);
  });
});

describe('buildSessionTree', () => {
  const rows = (files: { path: string; status?: 'c' | 'm' }[]) =>
    buildSessionTree(files.map((f) => ({ status: 'c' as const, ...f }))).map(
      (n) => `${n.depth}:${n.kind === 'dir' ? `${n.name}/` : n.name}`,
    );

  it('sorts paths and emits each folder once where first met', () => {
    expect(rows([{ path: 'src/b.ts' }, { path: 'src/a.ts' }, { path: 'README.md' }])).toEqual([
      '0:README.md',
      '0:src/',
      '1:a.ts',
      '1:b.ts',
    ]);
    expect(rows([{ path: 'a/b/c.ts' }, { path: 'a/d.ts' }, { path: 'a/b/e.ts' }])).toEqual([
      '0:a/',
      '1:b/',
      '2:c.ts',
      '2:e.ts',
      '1:d.ts',
    ]);
  });

  it('reads backslash paths with "/" and skips paths without components', () => {
    const nodes = buildSessionTree([
      { path: 'src\\ui\\x.ts', status: 'm' },
      { path: '/', status: 'c' },
      { path: '', status: 'c' },
    ]);
    expect(nodes.map((n) => n.kind)).toEqual(['dir', 'dir', 'file']);
    expect(nodes[2]).toMatchObject({ kind: 'file', name: 'x.ts', path: 'src/ui/x.ts', status: 'm', depth: 2 });
  });

  it('an absolute path keeps its leading "/" but not an empty root folder', () => {
    const nodes = buildSessionTree([{ path: '/etc/hosts', status: 'c' }]);
    expect(nodes).toMatchObject([
      { kind: 'dir', name: 'etc', depth: 0 },
      { kind: 'file', name: 'hosts', path: '/etc/hosts', depth: 1 },
    ]);
  });
});

describe('context file paths against the workspace', () => {
  it.each([
    ['/w', 'src/x.ts', '/w/src/x.ts'],
    ['/w/', 'src/x.ts', '/w/src/x.ts'],
    ['/w', '/etc/hosts', '/etc/hosts'],
    ['', 'src/x.ts', 'src/x.ts'],
    ['C:\\proj', 'src/x.ts', 'C:\\proj\\src\\x.ts'],
    ['C:\\proj\\', '/src/x.ts', '\\src\\x.ts'],
    ['C:\\proj', 'D:/other/y.ts', 'D:\\other\\y.ts'],
    ['C:\\proj', 'D:\\other\\y.ts', 'D:\\other\\y.ts'],
    ['C:\\proj', '\\src\\x.ts', 'C:\\proj\\src\\x.ts'],
  ])('workspace %j, path %j', (ws, path, want) => {
    expect(resolveAgainstWorkspace(path, ws || undefined)).toBe(want);
  });
});

describe('MCP rows', () => {
  const spec = (over: Partial<McpSpecInfo>): McpSpecInfo => ({ raw: 'r', summary: 's', transport: 'stdio', status: 'connected', ...over });

  it.each([
    [{ status: 'connected', toolCount: 5 }, 'ok', ' · 5 tools'],
    [{ status: 'connected' }, 'ok', ' · ready'],
    [{ status: 'handshake', parseError: 'bad json' }, 'off', ' · connecting'],
    [{ status: 'disabled' }, 'pending', ' · disabled'],
    [{ status: 'failed' }, 'off', ' · failed'],
    [{ status: 'failed', statusReason: 'spawn ENOENT' }, 'off', ' · spawn ENOENT'],
    [{ status: 'queued' }, 'pending', ' · configured'],
  ] as const)('%j', (over, light, suffix) => {
    expect(mcpLight(spec(over))).toBe(light);
    expect(mcpSuffix(spec(over))).toBe(suffix);
  });

  it('header counts all servers when bridged, else the connected ones', () => {
    const specs = [spec({}), spec({ raw: 'b', status: 'failed' })];
    expect(mcpHeaderRight([], false)).toBe('—');
    expect(mcpHeaderRight(specs, true)).toBe('2 ready');
    expect(mcpHeaderRight(specs, false)).toBe('1/2 ready');
  });
});

describe('approvalRules', () => {
  it.each([
    ['yolo', ['ALLOW *']],
    [
      'auto',
      [
        'ALLOW read_file, list_directory, search_files, *',
        'ALLOW run_command (allowlist)',
        'ASK edit_file, write_file, run_command (other)',
      ],
    ],
    ['review', ['ASK *']],
    ['plan', ['ASK *']],
    [undefined, ['ASK *']],
  ])('edit mode %s', (mode, want) => {
    expect(approvalRules(mode).map((r) => `${r.allow ? 'ALLOW' : 'ASK'} ${r.pattern}`)).toEqual(want);
  });
});
