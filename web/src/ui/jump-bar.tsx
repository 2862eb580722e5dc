// A column of markers, one per user turn, for jumping through the transcript.
import { useEffect, useMemo, useRef, useState, type PointerEvent } from 'react';
import type { ChatMessage } from '../App/types';
import { buildJumpItems, closestIndex, dotView, nearestScrollTop, sameJumpItems, type JumpItem } from './thread-logic';

export interface JumpBarProps {
  messages: readonly ChatMessage[];
  /** The transcript's scroll element, or null before it exists. */
  threadEl: HTMLElement | null;
}

/** Scrolls the transcript so that its first element of `turn` sits at the top of the view. */
function scrollTurnIntoView(threadEl: HTMLElement, turn: number): void {
  const target = threadEl.querySelector<HTMLElement>(`[data-turn="${turn}"]`);
  if (!target) return;
  const top = threadEl.scrollTop + target.getBoundingClientRect().top - threadEl.getBoundingClientRect().top;
  if (typeof threadEl.scrollTo === 'function') threadEl.scrollTo({ top, behavior: 'smooth' });
  else threadEl.scrollTop = top;
}

export function JumpBar({ messages, threadEl }: JumpBarProps) {
  // Keep the previous list when nothing visible changed, so a streamed delta
  // does not redraw the markers.
  const itemsRef = useRef<JumpItem[]>([]);
  const items = useMemo(() => {
    const next = buildJumpItems(messages);
    if (!sameJumpItems(itemsRef.current, next)) itemsRef.current = next;
    return itemsRef.current;
  }, [messages]);

  const lastTurn = items.length > 0 ? items[items.length - 1].turn : null;
  const [active, setActive] = useState<number | null>(lastTurn);
  const [hovered, setHovered] = useState<number | null>(null);
  const [previewTop, setPreviewTop] = useState(0);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const barRef = useRef<HTMLDivElement | null>(null);

  // Every change of the message list makes the last turn active.
  useEffect(() => {
    setActive(lastTurn);
  }, [messages, lastTurn]);

  // Keep the active marker inside the bar's own scroll area.
  useEffect(() => {
    const list = scrollRef.current;
    if (!list || active === null) return;
    const item = list.querySelector<HTMLElement>(`.jump-item[data-turn="${active}"]`);
    if (!item) return;
    const top = item.offsetTop - list.offsetTop;
    const next = nearestScrollTop(top, item.offsetHeight, list.scrollTop, list.clientHeight);
    if (next !== list.scrollTop) list.scrollTop = next;
  }, [active, items]);

  if (items.length < 2) return null;

  const hoveredIndex = hovered === null ? null : items.findIndex((it) => it.turn === hovered);
  const hIndex = hoveredIndex === null || hoveredIndex < 0 ? null : hoveredIndex;

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const bar = barRef.current;
    const list = scrollRef.current;
    if (!bar || !list) return;
    const barTop = bar.getBoundingClientRect().top;
    const els = Array.from(list.querySelectorAll<HTMLElement>('.jump-item'));
    const middles = els.map((el) => {
      const r = el.getBoundingClientRect();
      return r.top + r.height / 2 - barTop;
    });
    const i = closestIndex(middles, e.clientY - barTop);
    if (i < 0 || i >= items.length) return;
    setHovered(items[i].turn);
    setPreviewTop(middles[i]);
  };

  const onPointerLeave = () => setHovered(null);

  const preview = hIndex === null ? '' : items[hIndex].text;

  return (
    <div className="jump-bar" ref={barRef} onPointerMove={onPointerMove} onPointerLeave={onPointerLeave}>
      <div className="jump-scroll" ref={scrollRef}>
        {items.map((it, i) => {
          const isActive = it.turn === active;
          const v = dotView(i, isActive, hIndex);
          return (
            <div
              key={`${i}:${it.turn}`}
              className="jump-item"
              data-turn={it.turn}
              data-active={isActive ? 'true' : undefined}
              onClick={() => {
                setActive(it.turn);
                if (threadEl) scrollTurnIntoView(threadEl, it.turn);
              }}
            >
              <span
                className="jump-dot"
                data-d={v.d}
                style={{
                  width: v.width,
                  transitionDelay: `${v.delayMs}ms, 0ms`,
                  background: v.accent ? 'var(--accent)' : undefined,
                }}
              />
            </div>
          );
        })}
      </div>
      {hIndex !== null && preview !== '' && (
        <div className="jump-preview" style={{ top: previewTop }}>
          <span className="jump-text">{preview}</span>
        </div>
      )}
    </div>
  );
}
