// Page-side checks run on every gallery shot: what a person would notice at a glance.
// The script returns a list of faults, each a short text naming the element.

export const checkScript = `
const faults = [];
const W = window.innerWidth;
const H = window.innerHeight;
const name = (el) => {
  const cls = typeof el.className === 'string' ? el.className.trim().split(/\\s+/).slice(0, 2).join('.') : '';
  const text = (el.textContent || '').trim().slice(0, 40);
  return el.tagName.toLowerCase() + (cls ? '.' + cls : '') + (text ? ' "' + text + '"' : '');
};
const clips = (s) => s.overflowX !== 'visible' || s.overflowY !== 'visible';
const shown = new Map();
// Drawn at all: a box of its own, inside every clipping ancestor that has room.
const visible = (el) => {
  if (shown.has(el)) return shown.get(el);
  const r = el.getBoundingClientRect();
  const s = getComputedStyle(el);
  let v = r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none' && Number(s.opacity) > 0;
  if (v && el.parentElement && el.parentElement !== document.body) {
    const p = el.parentElement;
    const pr = p.getBoundingClientRect();
    v = visible(p) || getComputedStyle(p).display === 'contents';
    if (v && clips(getComputedStyle(p)) && (pr.width < 1 || pr.height < 1)) v = false;
  }
  shown.set(el, v);
  return v;
};
const scrolls = (s, axis) => /auto|scroll/.test(axis === 'x' ? s.overflowX : s.overflowY);
// Regions whose content may be wider than they are: code, tables, diffs, maths, logs, lists
// that scroll both ways.
const sideways = 'pre, code, .markdown-table-wrap, .diff, .katex-display, .jr-log, .popup-list, .tabbar, .tabs, .out, .cm-editor, .cm-scroller, textarea';
const app = document.querySelector('.app') || document.body;
const all = [...document.body.querySelectorAll('*')].filter((el) => !el.closest('svg, .katex, .sr-only'));

for (const el of all) {
  if (!visible(el)) continue;
  const s = getComputedStyle(el);
  // Text cut without an ellipsis, or spilling out of its box.
  const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
  if (ownText && s.display !== 'inline' && !scrolls(s, 'x') && el.scrollWidth > el.clientWidth + 1 && !el.closest(sideways)) {
    const cut = s.overflowX !== 'visible';
    if (!(cut && s.textOverflow === 'ellipsis')) faults.push('text overflows: ' + name(el) + ' (' + el.scrollWidth + ' > ' + el.clientWidth + ')');
  }
  // A clipping box that cuts what it holds (a box whose own text ends in an ellipsis is fine).
  if (!ownText && s.display !== 'inline' && s.overflowX !== 'visible' && !scrolls(s, 'x') && el.scrollWidth > el.clientWidth + 1 &&
      !el.closest(sideways) && (el.textContent || '').trim() !== '') {
    const cut = [...el.querySelectorAll('*')].some((c) => {
      if (!visible(c)) return false;
      const cr = c.getBoundingClientRect();
      const er = el.getBoundingClientRect();
      const cs = getComputedStyle(c);
      // Items wrapped onto a hidden line below the box have given way whole.
      if (cr.top >= er.bottom - 0.5) return false;
      return (cr.right > er.right + 1 || cr.left < er.left - 1) && !(cs.textOverflow === 'ellipsis' && cs.overflowX !== 'visible');
    });
    if (cut) faults.push('content cut: ' + name(el) + ' (' + el.scrollWidth + ' > ' + el.clientWidth + ')');
  }
  // A placeholder wider than its field, without an ellipsis.
  if (el.matches('input[placeholder]') && el.value === '' && s.textOverflow !== 'ellipsis') {
    const m = document.createElement('canvas').getContext('2d');
    m.font = s.font;
    const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    if (m.measureText(el.placeholder).width > room + 1) faults.push('placeholder cut: ' + name(el) + ' "' + el.placeholder + '"');
  }
  // Sideways scrolling where none belongs.
  if (scrolls(s, 'x') && el.scrollWidth > el.clientWidth + 1 && !el.matches(sideways) && !el.closest(sideways)) {
    faults.push('scrolls sideways: ' + name(el) + ' (' + el.scrollWidth + ' > ' + el.clientWidth + ')');
  }
}
const root = document.scrollingElement;
if (root.scrollWidth > W + 1) faults.push('the page scrolls sideways: ' + root.scrollWidth + ' > ' + W);

// Controls inside the window, unless a scrolling region holds them.
for (const el of document.querySelectorAll('button, input, select, textarea, [role=button], a[href]')) {
  if (!visible(el) || el.closest('.katex')) continue;
  let p = el.parentElement;
  let clipped = false;
  while (p && p !== document.body) {
    const ps = getComputedStyle(p);
    if (scrolls(ps, 'x') || scrolls(ps, 'y') || ps.overflowX === 'hidden' || ps.overflowY === 'hidden') {
      clipped = true;
      break;
    }
    p = p.parentElement;
  }
  if (clipped) continue;
  const r = el.getBoundingClientRect();
  if (r.left < -1 || r.top < -1 || r.right > W + 1 || r.bottom > H + 1) faults.push('control outside the window: ' + name(el));
}

// Icons: drawn at the size they were given, between 5 and 16 px.
for (const svg of document.querySelectorAll('svg')) {
  if (!visible(svg) || svg.closest('.katex')) continue;
  const w = Number(svg.getAttribute('width'));
  const r = svg.getBoundingClientRect();
  if (!w) continue;
  if (w < 5 || w > 16) faults.push('icon of ' + w + ' px: ' + name(svg.parentElement));
  else if (Math.abs(r.width - w) > 0.5 && Math.abs(r.width - w * (Number(getComputedStyle(document.documentElement).zoom) || 1)) > 0.5) {
    faults.push('icon of ' + w + ' px drawn at ' + r.width.toFixed(1) + ': ' + name(svg.parentElement));
  }
}

// Tofu: a character drawn like one no face has.
const canvas = document.createElement('canvas');
canvas.width = 40;
canvas.height = 40;
const ctx = canvas.getContext('2d', { willReadFrequently: true });
const draw = (ch, font) => {
  ctx.clearRect(0, 0, 40, 40);
  ctx.font = '24px ' + font;
  ctx.fillText(ch, 4, 30);
  return ctx.getImageData(0, 0, 40, 40).data.join(',');
};
const seen = new Map();
const walker = document.createTreeWalker(app, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  const el = n.parentElement;
  if (!el || el.closest('.katex, svg') || !visible(el)) continue;
  const font = getComputedStyle(el).fontFamily;
  for (const ch of n.textContent) {
    if (ch.codePointAt(0) < 0x2000 || /\\s/.test(ch)) continue;
    const key = ch + '|' + font;
    if (!seen.has(key)) seen.set(key, { ch, font, el });
  }
}
const blank = new Map();
for (const { ch, font, el } of seen.values()) {
  if (!blank.has(font)) blank.set(font, draw('\\u{10FFFD}', font));
  if (draw(ch, font) === blank.get(font)) faults.push('tofu: "' + ch + '" in ' + name(el));
}
return [...new Set(faults)];
`;
