import type { ReactElement } from 'react';
import { afterEach, describe, expect, test } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import * as lucide from 'lucide-react';
import * as icons from '../src/icons';
import { I, ICON_KEYS, WinClose, WinMaximize, WinMinimize, WinRestore, type IconKey } from '../src/icons';

afterEach(cleanup);

function svgOf(node: ReactElement): SVGSVGElement {
  const { container } = render(node);
  const svg = container.querySelector('svg');
  if (!svg) throw new Error('no svg rendered');
  return svg;
}

const EXPECTED_KEYS = [
  'plus', 'search', 'send', 'chev', 'chevR', 'check', 'x', 'pencil', 'terminal', 'brain', 'list', 'diff',
  'globe', 'link', 'wrench', 'bot', 'archive', 'bookmark', 'warning', 'warn', 'zap', 'cpu', 'coin', 'file',
  'folder', 'image', 'paperclip', 'sun', 'moon', 'panel_l', 'panel_r', 'cog', 'stop', 'more', 'pin', 'rotate',
  'at', 'slash', 'layers', 'download', 'upload', 'history', 'shield', 'help', 'refresh', 'copy',
];

describe('icon set', () => {
  test('has exactly the listed keys', () => {
    expect([...ICON_KEYS].sort()).toEqual([...EXPECTED_KEYS].sort());
  });

  test.each(ICON_KEYS)('%s is a line drawing on a 24 x 24 box in the current colour', (key) => {
    const Icon = I[key];
    const svg = svgOf(<Icon />);
    expect({
      viewBox: svg.getAttribute('viewBox'),
      width: svg.getAttribute('width'),
      height: svg.getAttribute('height'),
      fill: svg.getAttribute('fill'),
      stroke: svg.getAttribute('stroke'),
      strokeWidth: svg.getAttribute('stroke-width'),
      cap: svg.getAttribute('stroke-linecap'),
      join: svg.getAttribute('stroke-linejoin'),
    }).toEqual({
      viewBox: '0 0 24 24',
      width: '14',
      height: '14',
      fill: 'none',
      stroke: 'currentColor',
      strokeWidth: '1.8',
      cap: 'round',
      join: 'round',
    });
    const shapes = [...svg.children];
    expect(shapes.length).toBeGreaterThan(0);
    const filled = shapes.filter((s) => s.hasAttribute('fill')).map((s) => s.getAttribute('fill'));
    expect(filled).toEqual(key === 'more' ? ['currentColor', 'currentColor', 'currentColor'] : []);
    for (const s of shapes) expect(s.getAttribute('style')).toBeNull();
  });

  test.each([10, 16])('draws at the size passed (%ipx)', (size) => {
    const svg = svgOf(<I.folder size={size} />);
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([String(size), String(size)]);
  });

  test('passes other attributes through to the svg', () => {
    const svg = svgOf(<I.plus className="ico" aria-label="add" />);
    expect(svg.getAttribute('class')).toBe('ico');
    expect(svg.getAttribute('aria-label')).toBe('add');
  });

  test('warning is drawn as warn', () => {
    expect(svgOf(<I.warning />).innerHTML).toBe(svgOf(<I.warn />).innerHTML);
  });

  const primitives: [IconKey, string, Record<string, string>][] = [
    ['search', 'circle', { cx: '11', cy: '11', r: '7' }],
    ['terminal', 'rect', { x: '3', y: '4', width: '18', height: '16', rx: '2' }],
    ['cpu', 'rect', { x: '9', y: '9', width: '6', height: '6' }],
    ['more', 'circle', { cx: '18', cy: '12', r: '1.6' }],
    ['cog', 'circle', { cx: '12', cy: '12', r: '3.7' }],
    ['stop', 'rect', { x: '6', y: '6', width: '12', height: '12', rx: '2' }],
  ];
  test.each(primitives)('%s draws a %s at %o', (key, tag, attrs) => {
    const Icon = I[key];
    const matches = [...svgOf(<Icon />).querySelectorAll(tag)].filter((el) =>
      Object.entries(attrs).every(([name, value]) => el.getAttribute(name) === value),
    );
    expect(matches).toHaveLength(1);
    if (!('rx' in attrs)) expect(matches[0].hasAttribute('rx')).toBe(false);
  });
});

describe('window-control glyphs', () => {
  test('are drawn on a 10 x 10 box', () => {
    for (const Glyph of [WinMinimize, WinMaximize, WinRestore, WinClose]) {
      const svg = svgOf(<Glyph />);
      expect([svg.getAttribute('viewBox'), svg.getAttribute('width'), svg.getAttribute('height')]).toEqual([
        '0 0 10 10',
        '10',
        '10',
      ]);
    }
  });

  test('minimise is a filled 10 x 1 bar; maximise a 9 x 9 outline at 0.5', () => {
    const bar = svgOf(<WinMinimize />).querySelector('rect')!;
    expect([bar.getAttribute('width'), bar.getAttribute('height'), bar.getAttribute('fill')]).toEqual([
      '10',
      '1',
      'currentColor',
    ]);
    const square = svgOf(<WinMaximize />).querySelector('rect')!;
    expect(
      ['x', 'y', 'width', 'height', 'fill', 'stroke-width'].map((a) => square.getAttribute(a)),
    ).toEqual(['0.5', '0.5', '9', '9', 'none', '1']);
  });

  test('restore draws the front square over the back one, filled with --bg-2', () => {
    const [back, front] = [...svgOf(<WinRestore />).querySelectorAll('rect')];
    expect(['x', 'y', 'width', 'height'].map((a) => back.getAttribute(a))).toEqual(['2.5', '0.5', '7', '7']);
    expect(['x', 'y', 'width', 'height'].map((a) => front.getAttribute(a))).toEqual(['0.5', '2.5', '7', '7']);
    expect(back.getAttribute('fill')).toBe('none');
    expect(front.getAttribute('style')).toContain('var(--bg-2, #eee)');
  });

  test('close is two corner-to-corner diagonals, 1.2 wide with round caps', () => {
    const path = svgOf(<WinClose />).querySelector('path')!;
    expect([path.getAttribute('d'), path.getAttribute('stroke-width'), path.getAttribute('stroke-linecap')]).toEqual([
      'M0 0 10 10M10 0 0 10',
      '1.2',
      'round',
    ]);
  });
});

test('the Lucide icons are re-exported, StopCircle and Trash2 as their current names', () => {
  const names = [
    'FilePlus', 'Plus', 'SquareX', 'FocusIcon', 'StopCircle', 'ClipboardCopy', 'Download', 'Trash2',
    'FolderOpen', 'Settings', 'Info', 'Search', 'FileText', 'Check', 'ExternalLink', 'Copy',
  ] as const;
  for (const name of names) expect(icons[name], name).toBeDefined();
  expect(icons.StopCircle).toBe(lucide.CircleStop);
  expect(icons.Trash2).toBe(lucide.Trash);
});
