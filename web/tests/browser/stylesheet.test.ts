import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite, SPECIMEN_DIR } from './harness';
import { BASE_TOKENS, STYLE_THEME, STYLES, TONE_TOKENS, type Style } from './palette';
import {
  cornerPixel,
  openSpecimen,
  resolveColors,
  resolveShadow,
  sameColor,
  setAttrs,
  settle,
} from './specimen';

let page: Page;

const suite = browserSuite(SPECIMEN_DIR, { viewport: { width: 1280, height: 800 } });
beforeEach(async () => {
  page = await openSpecimen(suite.browser, suite.server.url);
});
afterEach(async () => {
  await page?.close();
});

function applyStyle(style: Style | null) {
  const attrs = style
    ? { 'data-theme': STYLE_THEME[style], 'data-theme-style': style }
    : { 'data-theme': null, 'data-theme-style': null };
  return setAttrs(page, { html: attrs, '.app': attrs });
}

const COLOR_TOKENS = Object.keys(BASE_TOKENS).filter((n) => !n.startsWith('--shadow'));
const SHADOW_TOKENS = Object.keys(BASE_TOKENS).filter((n) => n.startsWith('--shadow'));

/** Names of tokens whose value inside `selector` differs from `expected`. */
async function mismatchedColors(selector: string, names: string[], expected: string[]): Promise<string[]> {
  const actual = await resolveColors(page, selector, names.map((n) => `var(${n})`));
  const wanted = await resolveColors(page, selector, expected);
  return names.filter((_, i) => !sameColor(actual[i], wanted[i]));
}

describe('palette', () => {
  const rows: [string, Style, Style | null][] = [
    ['no theme attributes', 'graphite', null],
    ...STYLES.map((s): [string, Style, Style | null] => [s, s, s]),
  ];

  test.each(rows)('%s: every base token takes the %s values', async (_label, expectedStyle, applied) => {
    await applyStyle(applied);
    const column = STYLES.indexOf(expectedStyle);
    for (const selector of ['html', '.app']) {
      expect(await mismatchedColors(selector, COLOR_TOKENS, COLOR_TOKENS.map((n) => BASE_TOKENS[n][column]))).toEqual(
        [],
      );
      for (const name of SHADOW_TOKENS) {
        const actual = await resolveShadow(page, selector, `var(${name})`);
        const wanted = await resolveShadow(page, selector, BASE_TOKENS[name][column]);
        expect(actual?.lengths, name).toBe(wanted?.lengths);
        expect(sameColor(actual!.color, wanted!.color), name).toBe(true);
      }
    }
    const radii = await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('.app')!);
      return [s.getPropertyValue('--radius').trim(), s.getPropertyValue('--radius-lg').trim()];
    });
    expect(radii).toEqual(['8px', '12px']);
  });

  test.each([
    ['graphite', 0],
    ['sandstone', 1],
    ['porcelain', 1],
    ['midnight', 0],
  ] as [Style, number][])('%s takes the tones of its theme', async (style, column) => {
    await applyStyle(style);
    const names = Object.keys(TONE_TOKENS);
    expect(await mismatchedColors('.app', names, names.map((n) => TONE_TOKENS[n][column]))).toEqual([]);
  });

  test('derived tones follow the style they are resolved in', async () => {
    await applyStyle('porcelain');
    expect(
      await mismatchedColors(
        '.app',
        ['--tone-accent', '--tone-accent-soft', '--st-done', '--st-failed'],
        [BASE_TOKENS['--accent'][2], BASE_TOKENS['--accent-soft'][2], TONE_TOKENS['--tone-ok'][1], TONE_TOKENS['--tone-err'][1]],
      ),
    ).toEqual([]);
  });
});

async function frame() {
  return page.evaluate(() => {
    const app = document.querySelector<HTMLElement>('.app')!;
    const s = getComputedStyle(app);
    const inner = getComputedStyle(document.querySelector('.thread-inner')!);
    const composer = getComputedStyle(document.querySelector('.composer-inner')!);
    const width = (sel: string) => document.querySelector(sel)!.getBoundingClientRect().width;
    return {
      columns: s.gridTemplateColumns.split(' '),
      rows: s.gridTemplateRows.split(' '),
      side: width('.sidebar'),
      ctx: width('.ctx'),
      threadMax: inner.maxWidth,
      composerMax: composer.maxWidth,
    };
  });
}

describe('window frame', () => {
  test('rows and columns at rest', async () => {
    const f = await frame();
    expect(f.rows).toEqual(['36px', '36px', `${800 - 36 - 36 - 26}px`, '26px']);
    expect(f.columns).toEqual(['244px', `${1280 - 244 - 320}px`, '320px']);
    const boxes = await page.evaluate(() =>
      ['.titlebar', '.tabbar', '.statusbar', 'main'].map((sel) => {
        const r = document.querySelector(sel)!.getBoundingClientRect();
        return [r.x, r.y, r.width, r.height];
      }),
    );
    expect(boxes).toEqual([
      [0, 0, 1280, 36],
      [0, 36, 1280, 36],
      [0, 774, 1280, 26],
      [244, 72, 716, 702],
    ]);
  });

  test.each([
    [false, false, 244, 320, '740px', '760px'],
    [true, false, 0, 320, '960px', '880px'],
    [false, true, 244, 0, '960px', '880px'],
    [true, true, 0, 0, '1120px', '1040px'],
  ])(
    'side collapsed %s, context collapsed %s: panels %i and %i px, transcript %s, composer %s',
    async (side, ctx, sideWidth, ctxWidth, threadMax, composerMax) => {
      await setAttrs(page, {
        '.app': {
          'data-side-collapsed': side ? 'true' : null,
          'data-ctx-collapsed': ctx ? 'true' : null,
        },
      });
      await settle(page);
      const f = await frame();
      expect([f.columns[0], f.columns[2]]).toEqual([`${sideWidth}px`, `${ctxWidth}px`]);
      expect([f.side, f.ctx]).toEqual([sideWidth, ctxWidth]);
      expect([f.threadMax, f.composerMax]).toEqual([threadMax, composerMax]);
    },
  );

  test('a collapsed panel stays 0px over a written width, while written column widths win', async () => {
    await page.evaluate(() => {
      const app = document.querySelector<HTMLElement>('.app')!;
      app.setAttribute('data-side-collapsed', 'true');
      app.style.setProperty('--side-width', '300px');
      app.style.setProperty('--ctx-width', '280px');
      app.style.setProperty('--thread-max-width', '700px');
      app.style.setProperty('--composer-max-width', '650px');
    });
    await settle(page);
    const f = await frame();
    expect([f.columns[0], f.columns[2]]).toEqual(['0px', '280px']);
    expect([f.threadMax, f.composerMax]).toEqual(['700px', '650px']);
  });

  test('columns ease over 0.18s, and follow at once while an edge is dragged', async () => {
    const step = (width: string) =>
      page.evaluate((w) => {
        const app = document.querySelector<HTMLElement>('.app')!;
        app.style.setProperty('--side-width', w);
        const t = app.getAnimations().find((a) => a instanceof CSSTransition) as CSSTransition | undefined;
        return {
          column: getComputedStyle(app).gridTemplateColumns.split(' ')[0],
          transition: t && {
            property: t.transitionProperty,
            duration: t.effect?.getTiming().duration,
            easing: t.effect?.getTiming().easing,
          },
        };
      }, width);

    const eased = await step('300px');
    expect(eased.column).toBe('244px');
    expect(eased.transition).toEqual({ property: 'grid-template-columns', duration: 180, easing: 'ease' });
    await settle(page);

    await setAttrs(page, { '.app': { 'data-dragging': 'true' } });
    expect(await step('400px')).toEqual({ column: '400px', transition: undefined });

    await setAttrs(page, { '.app': { 'data-dragging': null } });
    expect((await step('260px')).transition?.duration).toBe(180);
  });

  test('resize handles straddle the left edge and lie inside the right panel', async () => {
    const handles = await page.evaluate(() =>
      ['left', 'right'].map((side) => {
        const el = document.querySelector(`.resize-handle[data-side="${side}"]`)!;
        const r = el.getBoundingClientRect();
        const s = getComputedStyle(el);
        return { x: r.x, y: r.y, width: r.width, bottom: r.bottom, cursor: s.cursor, z: s.zIndex };
      }),
    );
    const common = { y: 36, width: 4, bottom: 800 - 26, cursor: 'col-resize', z: '10' };
    expect(handles).toEqual([
      { ...common, x: 244 - 2 },
      { ...common, x: 1280 - 320 },
    ]);
    await page.hover('.resize-handle[data-side="left"]');
    await page.mouse.down();
    const background = await page.evaluate(
      () => getComputedStyle(document.querySelector('.resize-handle[data-side="left"]')!).backgroundColor,
    );
    await page.mouse.up();
    expect(background).toBe('rgba(0, 0, 0, 0)');
  });
});

describe('platform outline', () => {
  async function outline() {
    return page.evaluate(() => {
      const bg = (sel: string) => getComputedStyle(document.querySelector(sel)!).backgroundColor;
      const splash = document.createElement('div');
      splash.className = 'splash';
      document.body.append(splash);
      const frameOf = (el: Element) => {
        const s = getComputedStyle(el);
        return {
          radius: s.borderTopLeftRadius,
          border: s.borderTopWidth,
          shadow: s.boxShadow,
          overflow: s.overflow,
        };
      };
      const out = {
        html: bg('html'),
        body: bg('body'),
        root: bg('#root'),
        app: frameOf(document.querySelector('.app')!),
        splash: frameOf(splash),
      };
      splash.remove();
      return out;
    });
  }

  test('macOS: transparent window, rounded and outlined frame and splash', async () => {
    await setAttrs(page, { html: { 'data-platform': 'macos' }, body: { 'data-platform': 'macos' } });
    const o = await outline();
    expect([o.html, o.body, o.root]).toEqual(['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    for (const f of [o.app, o.splash]) {
      expect(f).toMatchObject({ radius: '14px', border: '1px', overflow: 'hidden' });
    }
    const [border] = await resolveColors(page, '.app', [
      await page.evaluate(() => getComputedStyle(document.querySelector('.app')!).borderTopColor),
    ]);
    const [wantedBorder] = await resolveColors(page, '.app', ['oklch(32% .01 255 / .9)']);
    expect(sameColor(border, wantedBorder)).toBe(true);
    const shadow = await resolveShadow(page, '.app', o.app.shadow);
    const lg = await resolveShadow(page, '.app', 'var(--shadow-lg)');
    expect(shadow?.lengths).toBe(lg?.lengths);
    expect(sameColor(shadow!.color, lg!.color)).toBe(true);

    // Outside the radius only a trace of the frame's own shadow remains.
    const corner = await cornerPixel(page);
    expect(corner[3]).toBeLessThan(8);
  });

  test.each(['default', 'windows'])('%s: square, opaque window in --bg', async (platform) => {
    await setAttrs(page, { html: { 'data-platform': platform }, body: { 'data-platform': platform } });
    const o = await outline();
    expect(o.app).toMatchObject({ radius: '0px', border: '0px', shadow: 'none' });
    const [html, body, bg] = await resolveColors(page, 'body', [o.html, o.body, 'var(--bg)']);
    expect(sameColor(html, bg) && sameColor(body, bg)).toBe(true);
    expect((await cornerPixel(page))[3]).toBe(255);
  });
});

const CJK = '"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "PingFang SC", "Microsoft YaHei"';

describe('base rules', () => {
  test('document text is 14px / 1.5 in --font-sans, falling back to the Geist stack', async () => {
    const read = () =>
      page.evaluate(() => {
        const body = getComputedStyle(document.body);
        const button = getComputedStyle(document.querySelector('.h-btn')!);
        return {
          size: body.fontSize,
          line: body.lineHeight,
          family: body.fontFamily,
          buttonFamily: button.fontFamily,
          code: getComputedStyle(document.querySelector('code')!).fontFamily,
        };
      });
    expect(await read()).toEqual({
      size: '14px',
      line: '21px',
      family: `Geist, ${CJK}, system-ui, sans-serif`,
      buttonFamily: `Geist, ${CJK}, system-ui, sans-serif`,
      code: `"Geist Mono", ${CJK}, monospace`,
    });
    await page.evaluate(() => document.documentElement.style.setProperty('--font-sans', 'Georgia, serif'));
    expect(await read()).toMatchObject({ family: 'Georgia, serif', buttonFamily: 'Georgia, serif' });
  });

  test('buttons are bare; a disabled one is dimmed and takes no pointer events', async () => {
    const styles = await page.evaluate(() =>
      ['.plain-button', '.plain-disabled'].map((sel) => {
        const s = getComputedStyle(document.querySelector(sel)!);
        return {
          background: s.backgroundColor,
          border: s.borderTopWidth,
          padding: s.padding,
          cursor: s.cursor,
          opacity: s.opacity,
          pointerEvents: s.pointerEvents,
        };
      }),
    );
    const bare = { background: 'rgba(0, 0, 0, 0)', border: '0px', padding: '0px' };
    expect(styles).toEqual([
      { ...bare, cursor: 'pointer', opacity: '1', pointerEvents: 'auto' },
      { ...bare, cursor: 'not-allowed', opacity: '0.45', pointerEvents: 'none' },
    ]);
  });

  test('the window itself never scrolls', async () => {
    const boxes = await page.evaluate(() =>
      ['html', 'body', '#root'].map((sel) => {
        const el = document.querySelector(sel)!;
        const s = getComputedStyle(el);
        return [s.margin, s.overflow, el.getBoundingClientRect().height];
      }),
    );
    expect(boxes).toEqual([
      ['0px', 'hidden', 800],
      ['0px', 'hidden', 800],
      ['0px', 'hidden', 800],
    ]);
  });
});

describe('scrollbars', () => {
  test('4px everywhere, 8px in the transcript and context body, hidden in the bars', async () => {
    const sizes = await page.evaluate(() => {
      const tall = (el: HTMLElement) => {
        el.style.overflowY = 'auto';
        el.style.height = '100px';
        const filler = document.createElement('div');
        filler.style.height = '1000px';
        el.append(filler);
        return el.offsetWidth - el.clientWidth;
      };
      const plain = document.createElement('div');
      document.querySelector('.sidebar')!.append(plain);
      const tabbar = document.querySelector<HTMLElement>('.tabbar')!;
      tabbar.style.overflowX = 'auto';
      const wide = document.createElement('div');
      wide.style.cssText = 'width: 5000px; height: 4px; flex: none';
      tabbar.append(wide);
      tabbar.scrollLeft = 100;
      const thread = document.querySelector<HTMLElement>('.thread')!;
      return {
        plain: tall(plain),
        ctxBody: tall(document.querySelector<HTMLElement>('.ctx-body')!),
        thread: thread.offsetWidth - thread.clientWidth,
        tabbar: tabbar.offsetHeight - tabbar.clientHeight,
        tabbarScrolled: tabbar.scrollLeft,
      };
    });
    expect(sizes).toEqual({ plain: 4, ctxBody: 8, thread: 8, tabbar: 0, tabbarScrolled: 100 });
  });
});

describe('breakpoints', () => {
  const labels = () =>
    page.evaluate(() => {
      const size = (sel: string) => getComputedStyle(document.querySelector(sel)!).fontSize;
      const seg = document.querySelector<HTMLElement>('.ms-seg')!;
      return {
        segment: size('.ms-seg'),
        segmentPadding: getComputedStyle(seg).padding,
        header: size('.h-btn:not(.primary)'),
        headerPrimary: size('.h-btn.primary'),
      };
    });

  test.each([
    [1200, { segment: '13px', header: '14px' }],
    [1100, { segment: '0px', segmentPadding: '4px 7px', header: '14px' }],
    [1000, { segment: '0px', header: '0px', headerPrimary: '14px' }],
  ])('window %ipx wide: which controls drop their labels', async (width, expected) => {
    await page.setViewportSize({ width, height: 800 });
    expect(await labels()).toMatchObject(expected);
  });

  test.each([
    [650, { firstHint: 'flex', pill: '220px', footButton: '14px' }],
    [620, { firstHint: 'flex', pill: '220px', footButton: '0px' }],
    [520, { firstHint: 'none', pill: '140px', footButton: '0px' }],
    [420, { firstHint: 'none', pill: '100px', footButton: '0px' }],
  ])('composer column %ipx wide: hints, model pill and foot labels', async (width, expected) => {
    const got = await page.evaluate((w) => {
      document.querySelector<HTMLElement>('.app')!.style.setProperty('--composer-max-width', `${w}px`);
      return {
        column: document.querySelector('.composer-inner')!.getBoundingClientRect().width,
        firstHint: getComputedStyle(document.querySelector('.hint-row .hints > .hint:last-child')!).display,
        pill: getComputedStyle(document.querySelector('.model-pill')!).maxWidth,
        footButton: getComputedStyle(document.querySelector('.cf-btn')!).fontSize,
      };
    }, width);
    expect(got).toEqual({ column: width, ...expected });
  });
});

describe('rows that give way whole', () => {
  /** For each item: 'shown' inside its box, 'hidden' on the hidden line below it, or 'cut'. */
  const placement = (box: string, item: string) =>
    page.evaluate(
      ([boxSel, itemSel]) =>
        [...document.querySelectorAll<HTMLElement>(boxSel)].map((b) => {
          const r = b.getBoundingClientRect();
          return [...b.querySelectorAll<HTMLElement>(itemSel)].map((el) => {
            const e = el.getBoundingClientRect();
            if (getComputedStyle(el).display === 'none' || e.top >= r.bottom - 0.5) return 'hidden';
            return e.left >= r.left - 0.5 && e.right <= r.right + 0.5 && e.bottom <= r.bottom + 0.5 ? 'shown' : 'cut';
          });
        }),
      [box, item] as const,
    );

  test.each([900, 700, 560, 440, 360])('composer column %ipx wide: hints drop whole, the first first', async (width) => {
    await page.evaluate((w) => {
      document.querySelector<HTMLElement>('.app')!.style.setProperty('--composer-max-width', `${w}px`);
    }, width);
    const [left, keys] = await placement('.hint-row .hints', ':scope > .hint');
    // The left group is written last hint first: what drops is a run from its end.
    for (const group of [left, keys]) {
      expect(group).not.toContain('cut');
      expect(group.indexOf('hidden') === -1 || group.slice(group.indexOf('hidden')).every((p) => p === 'hidden')).toBe(true);
    }
    // The row itself never spills out of the composer column.
    const spill = await page.evaluate(() => {
      const row = document.querySelector('.hint-row')!;
      return row.scrollWidth - row.clientWidth;
    });
    expect(spill).toBeLessThanOrEqual(1);
  });

  test.each([1280, 900, 700, 420])('window %ipx wide: status bar segments drop whole from the right end', async (width) => {
    await page.setViewportSize({ width, height: 800 });
    const [segs] = await placement('.statusbar', ':scope > .seg');
    expect(segs).not.toContain('cut');
    const first = segs.indexOf('hidden');
    expect(first === -1 || segs.slice(first).every((p) => p === 'hidden')).toBe(true);
    if (width === 1280) expect(first).toBe(-1);
    if (width === 420) expect(first).toBeGreaterThan(0);
  });
});

describe('drop overlay', () => {
  test('covers the window with the label while files are dragged over, letting pointer events through', async () => {
    const overlay = () =>
      page.evaluate(() => {
        const s = getComputedStyle(document.body, '::after');
        return {
          content: s.content,
          position: s.position,
          inset: [s.top, s.right, s.bottom, s.left].join(' '),
          zIndex: s.zIndex,
          pointerEvents: s.pointerEvents,
          border: `${s.borderTopWidth} ${s.borderTopStyle}`,
          fontSize: s.fontSize,
          fontWeight: s.fontWeight,
          background: s.backgroundColor,
        };
      });
    expect((await overlay()).content).toBe('none');
    await page.evaluate(() => {
      document.body.setAttribute('data-drag-over', '1');
      document.body.style.setProperty('--drop-overlay-label', '"Drop to attach"');
    });
    expect(await overlay()).toEqual({
      content: '"Drop to attach"',
      position: 'fixed',
      inset: '0px 0px 0px 0px',
      zIndex: '9999',
      pointerEvents: 'none',
      border: '2px dashed',
      fontSize: '14px',
      fontWeight: '500',
      background: 'rgba(20, 22, 25, 0.6)',
    });
  });
});
