import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
const p = unified().use(remarkParse).use(remarkGfm).use(remarkMath);
for (const [n, t] of [['lists1000', '- '.repeat(1000) + 'x'], ['stars', '*'.repeat(5000) + 'w' + '*'.repeat(5000)], ['quotes', '>'.repeat(2000) + ' x'], ['brackets', '['.repeat(10000) + 'x' + ']'.repeat(10000)], ['brackets-open', '['.repeat(10000)], ['unbal-math', '$'.repeat(5000)+'x']]) {
  const t0 = performance.now();
  try { p.parse(t); } catch (e) { console.log(n, 'throws', String(e).slice(0, 80)); }
  console.log(n, (performance.now() - t0).toFixed(0));
}
