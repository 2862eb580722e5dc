// A chunk's payloads as the native event hub writes them: a tab's streamed text joined.

/**
 * A chunk's payloads with streamed text joined as the hub joins it: a `model.delta` of a tab
 * joins the tab's last delta in the chunk when it has the same turn and channel and no other
 * line of that tab, or line without a tab, came between them.
 */
export function joinedText(payloads: readonly string[]): string[] {
  const out: (string | { head: Record<string, unknown>; text: string[] })[] = [];
  const open = new Map<string, { head: Record<string, unknown>; text: string[] }>();
  for (const payload of payloads) {
    const r = JSON.parse(payload) as Record<string, unknown>;
    const tab = typeof r.tabId === 'string' && r.tabId !== '' ? r.tabId : undefined;
    if (tab === undefined) {
      open.clear();
      out.push(payload);
      continue;
    }
    if (r.type !== 'model.delta') {
      open.delete(tab);
      out.push(payload);
      continue;
    }
    const last = open.get(tab);
    if (last !== undefined && last.head.turn === r.turn && last.head.channel === r.channel) {
      last.text.push(r.text as string);
      continue;
    }
    const run = { head: r, text: [r.text as string] };
    open.set(tab, run);
    out.push(run);
  }
  return out.map((x) =>
    typeof x === 'string' ? x : x.text.length === 1 ? JSON.stringify(x.head) : JSON.stringify({ ...x.head, text: x.text.join('') }),
  );
}
