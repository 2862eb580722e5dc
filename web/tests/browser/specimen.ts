// Helpers for tests that run against the built stylesheet specimen.
import { inflateSync as inflate } from 'node:zlib';
import type { Page } from 'playwright-core';
import type { TestBrowser } from './harness';

export async function openSpecimen(browser: TestBrowser, url: string): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('.app .thread-inner [data-turn]');
  return page;
}

/** Waits for the next frames and for every running CSS transition to end. */
export async function settle(page: Page): Promise<void> {
  await page.evaluate(async () => {
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const transitions = document.getAnimations().filter((a) => a instanceof CSSTransition);
    await Promise.all(transitions.map((a) => a.finished));
  });
}

/** Sets (value) or removes (null) attributes on the elements the selectors match. */
export async function setAttrs(page: Page, attrs: Record<string, Record<string, string | null>>): Promise<void> {
  await page.evaluate((all) => {
    for (const [selector, pairs] of Object.entries(all)) {
      for (const el of document.querySelectorAll(selector)) {
        for (const [name, value] of Object.entries(pairs)) {
          if (value === null) el.removeAttribute(name);
          else el.setAttribute(name, value);
        }
      }
    }
  }, attrs);
}

export type Rgba = [number, number, number, number];

/**
 * Each CSS colour (a literal or a var()) resolved inside the element matched
 * by `selector`, as sRGB channels 0..1 and alpha; null when it does not
 * resolve. Going through sRGB compares colours whatever notation the build
 * wrote them in.
 */
export async function resolveColors(page: Page, selector: string, values: string[]): Promise<(Rgba | null)[]> {
  const raw = await page.evaluate(
    ({ selector, values }) => {
      const host = document.querySelector(selector);
      if (!host) throw new Error(`no element for ${selector}`);
      const probe = document.createElement('span');
      host.append(probe);
      const out = values.map((v) => {
        probe.style.color = 'rgb(1, 2, 3)';
        probe.style.color = `color-mix(in srgb, ${v} 100%, transparent 0%)`;
        return getComputedStyle(probe).color;
      });
      probe.remove();
      return out;
    },
    { selector, values },
  );
  return raw.map(parseSrgb);
}

function parseSrgb(text: string): Rgba | null {
  const m = /^color\(srgb ([-\d.e]+) ([-\d.e]+) ([-\d.e]+)(?: \/ ([-\d.e]+))?\)$/.exec(text);
  if (!m) return null;
  return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
}

/** Equal within the rounding a build's colour conversion introduces (about 1.5e-4). */
export function sameColor(a: Rgba | null, b: Rgba | null, tolerance = 0.0005): boolean {
  if (!a || !b) return false;
  return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}

/** A box shadow resolved inside `selector`: its colour and its lengths. */
export async function resolveShadow(
  page: Page,
  selector: string,
  value: string,
): Promise<{ color: Rgba | null; lengths: string } | null> {
  const computed = await page.evaluate(
    ({ selector, value }) => {
      const host = document.querySelector(selector);
      if (!host) throw new Error(`no element for ${selector}`);
      const probe = document.createElement('span');
      probe.style.boxShadow = value;
      host.append(probe);
      const out = getComputedStyle(probe).boxShadow;
      probe.remove();
      return out;
    },
    { selector, value },
  );
  const m = /^(\S+\(.*?\)) (.*)$/.exec(computed);
  if (!m) return null;
  const [color] = await resolveColors(page, selector, [m[1]]);
  return { color, lengths: m[2] };
}

/** RGBA of the window's top-left pixel, with the page's own background only. */
export async function cornerPixel(page: Page): Promise<[number, number, number, number]> {
  const png = await page.screenshot({ clip: { x: 0, y: 0, width: 1, height: 1 }, omitBackground: true });
  return decodeOnePixelPng(png);
}

// A 1 x 1 PNG: every filter type reduces to the raw bytes for the only pixel.
function decodeOnePixelPng(png: Buffer): [number, number, number, number] {
  let offset = 8;
  let colorType = -1;
  const idat: Buffer[] = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString('latin1', offset + 4, offset + 8);
    const data = png.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      if (data.readUInt32BE(0) !== 1 || data.readUInt32BE(4) !== 1 || data[8] !== 8) {
        throw new Error('expected a 1 x 1 PNG with 8-bit channels');
      }
      colorType = data[9];
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const raw = inflate(Buffer.concat(idat));
  if (colorType === 6) return [raw[1], raw[2], raw[3], raw[4]];
  if (colorType === 2) return [raw[1], raw[2], raw[3], 255];
  throw new Error(`unexpected PNG colour type ${colorType}`);
}
