// Component styles by region, checked in a real browser against the specimen.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { browserSuite, SPECIMEN_DIR } from './harness';
import { STYLE_THEME, type Style } from './palette';
import { openSpecimen, resolveColors, sameColor, setAttrs, settle } from './specimen';

let page: Page;

const suite = browserSuite(SPECIMEN_DIR, { viewport: { width: 1280, height: 800 } });
beforeEach(async () => {
  page = await openSpecimen(suite.browser, suite.server.url);
  await page.waitForSelector('.regions-specimen');
});
afterEach(async () => {
  await page?.close();
});

async function applyStyle(style: Style) {
  await setAttrs(page, { html: { 'data-theme': STYLE_THEME[style], 'data-theme-style': style } });
  await settle(page);
}

/** Computed colour properties of the element, each compared with the expected CSS colour. */
async function colorsMatch(selector: string, expected: Record<string, string>): Promise<Record<string, boolean>> {
  const props = Object.keys(expected);
  const actual = await page.evaluate(
    ({ selector, props }) => {
      const el = document.querySelector(selector);
      if (!el) throw new Error(`no element for ${selector}`);
      const s = getComputedStyle(el);
      return props.map((p) => s.getPropertyValue(p));
    },
    { selector, props },
  );
  const got = await resolveColors(page, 'body', actual);
  const wanted = await resolveColors(page, 'body', Object.values(expected));
  return Object.fromEntries(props.map((p, i) => [p, sameColor(got[i], wanted[i])]));
}

const allTrue = (props: Record<string, string>) => Object.fromEntries(Object.keys(props).map((p) => [p, true]));

describe('cards', () => {
  const tones = ['success', 'warning', 'danger', 'accent', 'violet'];

  test.each(['graphite', 'porcelain'] as Style[])('%s: a card tone colours the head icon on its soft token', async (style) => {
    await applyStyle(style);
    for (const tone of tones) {
      const expected = { color: `var(--${tone})`, 'background-color': `var(--${tone}-soft)` };
      expect(await colorsMatch(`.card[data-tone="${tone}"] .card-head .ico`, expected), tone).toEqual(allTrue(expected));
    }
  });

  test('a closed card shows only its head, with the chevron turned', async () => {
    const closed = await page.evaluate(() => {
      const card = document.querySelector('[data-card="closed"]')!;
      return {
        rotate: getComputedStyle(card.querySelector('.chev')!).rotate,
        body: getComputedStyle(card.querySelector('.card-body')!).display,
      };
    });
    expect(closed).toEqual({ rotate: '-90deg', body: 'none' });
  });

  // Light tones for porcelain (a light style), dark ones for midnight.
  test.each(['porcelain', 'midnight', 'sandstone'] as Style[])(
    '%s: approvals take the tone of their data-tone, the accent without one',
    async (style) => {
      await applyStyle(style);
      const rows: [string, string][] = [
        ['[data-approval="none"]', 'var(--accent)'],
        ['[data-tone="ok"]', 'var(--tone-ok)'],
        ['[data-tone="warn"]', 'var(--tone-warn)'],
        ['[data-tone="danger"]', 'var(--tone-err)'],
        ['[data-tone="info"]', 'var(--tone-info)'],
        ['[data-tone="brand"]', 'var(--tone-brand)'],
        ['[data-tone="ghost"]', 'var(--tone-ghost)'],
      ];
      for (const [sel, tone] of rows) {
        const bar = await page.evaluate(
          (s) => getComputedStyle(document.querySelector(`.approval${s}`)!, '::before').backgroundColor,
          sel,
        );
        const [got, wanted] = await resolveColors(page, 'body', [bar, tone]);
        expect(sameColor(got, wanted), `${sel} bar`).toBe(true);
        const parts = { 'background-color': tone };
        expect(await colorsMatch(`.approval${sel} .ap-ico`, parts), `${sel} icon`).toEqual(allTrue(parts));
        const kind = { color: tone };
        expect(await colorsMatch(`.approval${sel} .ap-kind`, kind), `${sel} kind`).toEqual(allTrue(kind));
      }
    },
  );
});

describe('composer', () => {
  test.each(['graphite', 'porcelain'] as Style[])('%s: the switched-on mode segment takes its mode colours', async (style) => {
    await applyStyle(style);
    const rows: [string, string, string][] = [
      ['review', 'var(--tone-info)', 'var(--tone-info-soft)'],
      ['plan', 'var(--tone-warn)', 'var(--tone-warn-soft)'],
      ['auto', 'var(--accent)', 'var(--accent-soft)'],
      ['yolo', STYLE_THEME[style] === 'light' ? '#fff' : '#fcfcfc', 'var(--tone-err)'],
    ];
    for (const [k, color, background] of rows) {
      const expected = { color, 'background-color': background };
      expect(await colorsMatch(`.regions-specimen .ms-seg[data-k="${k}"][data-on="true"]`, expected), k).toEqual(
        allTrue(expected),
      );
    }
  });

  test('only the yolo switch has the red border and the glow', async () => {
    const switches = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.regions-specimen .mode-switch')].map((el) => ({
        mode: el.dataset.mode,
        border: getComputedStyle(el).borderTopColor,
        animation: getComputedStyle(el, '::after').animationName,
      })),
    );
    const [err, border] = await resolveColors(page, 'body', ['var(--tone-err)', 'var(--border)']);
    expect(switches.map((s) => s.mode)).toEqual(['review', 'plan', 'auto', 'yolo']);
    for (const s of switches) {
      const [got] = await resolveColors(page, 'body', [s.border]);
      const yolo = s.mode === 'yolo';
      expect(sameColor(got, yolo ? err : border), s.mode).toBe(true);
      expect(s.animation, s.mode).toBe(yolo ? 'yolo-glow' : 'none');
    }
  });

  test('a disabled send button is not dimmed and shows --muted-2 on --panel-2', async () => {
    const opacity = await page.evaluate(() => getComputedStyle(document.querySelector('.send-btn')!).opacity);
    expect(opacity).toBe('1');
    const expected = { color: 'var(--muted-2)', 'background-color': 'var(--panel-2)' };
    expect(await colorsMatch('.send-btn', expected)).toEqual(allTrue(expected));
  });

  test.each([
    [true, 900, 900],
    [false, 500, 500],
  ])('the composer card fills its column of --composer-max-width (wide window %s)', async (_wide, max, width) => {
    await setAttrs(page, { '.app': { 'data-side-collapsed': 'true', 'data-ctx-collapsed': 'true' } });
    await page.evaluate((w) => document.querySelector<HTMLElement>('.app')!.style.setProperty('--composer-max-width', `${w}px`), max);
    await settle(page);
    const got = await page.evaluate(() => document.querySelector('.app .composer')!.getBoundingClientRect().width);
    expect(got).toBe(width);
  });
});

describe('transcript', () => {
  test('a user bubble stays within 82% of the column and wraps a long word', async () => {
    const box = await page.evaluate(() => {
      const body = document.querySelector('.regions-column .msg.user > .body')!.getBoundingClientRect();
      const text = document.querySelector('.regions-column .msg-text')!;
      return { width: body.width, right: body.right, height: text.getBoundingClientRect().height, overflow: text.scrollWidth > text.clientWidth };
    });
    const column = await page.evaluate(() => document.querySelector('.regions-column')!.getBoundingClientRect());
    expect(box.width).toBeLessThanOrEqual(500 * 0.82 + 0.5);
    expect(box.right).toBe(column.right);
    expect(box.overflow).toBe(false);
    expect(box.height).toBeGreaterThan(100);
  });
});

describe('tab bar', () => {
  test('an inactive tab shows its close button only while hovered; the active one always', async () => {
    const visible = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.regions-tabs .tab .close')].map((el) => getComputedStyle(el).visibility),
      );
    await page.locator('.regions-tabs .tab[data-active="true"]').scrollIntoViewIfNeeded();
    await page.mouse.move(0, 0);
    expect(await visible()).toEqual(['visible', 'hidden']);
    await page.hover('.regions-tabs .tab[data-tab="inactive"] .label');
    expect(await visible()).toEqual(['visible', 'visible']);
  });
});

describe('layers', () => {
  test('the command palette backdrop covers the window, the transcript included', async () => {
    await page.evaluate(() => document.querySelector('.cmdk-mask')!.removeAttribute('hidden'));
    const hits = await page.evaluate(() => {
      const thread = document.querySelector('.app .thread')!.getBoundingClientRect();
      const points = [
        [thread.left + thread.width / 2, thread.top + thread.height / 2],
        [thread.right - 14, thread.top + thread.height / 2],
        [thread.left + thread.width / 2, thread.bottom - 20],
      ];
      return points.map(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.cmdk-mask'));
    });
    expect(hits).toEqual([true, true, true]);
    const mask = await page.evaluate(() => {
      const r = document.querySelector('.cmdk-mask')!.getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];
    });
    expect(mask).toEqual([0, 0, 1280, 800]);
  });
});
