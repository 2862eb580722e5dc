// A column of markers, one per user turn, for jumping through the transcript.
import { memo, useEffect, useMemo, useRef, useState, type PointerEvent, type RefObject } from 'react';
import { observeElementRect, useVirtualizer, type Rect, type Virtualizer } from '@tanstack/react-virtual';
import type { ChatMessage } from '../App/types';
import { buildJumpItems, closestIndex, dotView, nearestScrollTop, sameJumpItems, type JumpItem } from './thread-logic';

export interface JumpBarProps {
  messages: readonly ChatMessage[];
  /** Brings the first element of `turn` to the top of the transcript. */
  onJump(turn: number): void;
}

/** An item's height and the gap between items, as the stylesheet sets them. */
const ITEM_HEIGHT = 14;
const ITEM_GAP = 6;
const ITEM_STEP = ITEM_HEIGHT + ITEM_GAP;

/** The bar's own view is at most this tall (the stylesheet's max-height). */
const VIEW_HEIGHT = 240;

// Unlaid out (a hidden tab), the bar draws what fills its tallest view.
function observeRect(v: Virtualizer<HTMLDivElement, Element>, cb: (rect: Rect) => void) {
  return observeElementRect(v, (rect) => cb(rect.height > 0 ? rect : { width: rect.width, height: VIEW_HEIGHT }));
}

interface JumpListProps {
  items: readonly JumpItem[];
  active: number | null;
  hovered: number | null;
  onPick(turn: number): void;
  scrollRef: RefObject<HTMLDivElement | null>;
}

/**
 * The markers near the bar's own view (a long conversation has thousands);
 * redrawn only when the items, the active or the hovered turn change.
 */
const JumpList = memo(function JumpList({ items, active, hovered, onPick, scrollRef }: JumpListProps) {
  const hoveredIndex = hovered === null ? -1 : items.findIndex((it) => it.turn === hovered);
  const hIndex = hoveredIndex < 0 ? null : hoveredIndex;
  const virtualizer = useVirtualizer<HTMLDivElement, Element>({
    count: items.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ITEM_HEIGHT,
    gap: ITEM_GAP,
    overscan: 12,
    initialRect: { width: 32, height: VIEW_HEIGHT },
    observeElementRect: observeRect,
  });
  const shown = virtualizer.getVirtualItems();
  const first = shown.length > 0 ? shown[0].index : 0;
  return (
    <div className="jump-list" style={{ height: virtualizer.getTotalSize() }}>
      <div className="jump-window" style={{ transform: `translateY(${first * ITEM_STEP}px)` }}>
      {shown.map(({ index: i }) => {
        const it = items[i];
        const isActive = it.turn === active;
        const v = dotView(i, isActive, hIndex);
        return (
          <div
            key={`${i}:${it.turn}`}
            className="jump-item"
            data-index={i}
            data-turn={it.turn}
            data-active={isActive ? 'true' : undefined}
            onClick={() => onPick(it.turn)}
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
    </div>
  );
});

/** The jump bar; redrawn by a streamed delta only as far as finding that its items are unchanged. */
export const JumpBar = memo(function JumpBar({ messages, onJump }: JumpBarProps) {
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
  const jumpRef = useRef(onJump);
  jumpRef.current = onJump;

  // The last turn becomes active again only when the items change (a turn
  // added, the list cleared or replaced), not with every streamed delta.
  useEffect(() => {
    setActive(lastTurn);
  }, [items, lastTurn]);

  // Keep the active marker inside the bar's own scroll area.
  useEffect(() => {
    const list = scrollRef.current;
    if (!list || active === null) return;
    const index = items.findIndex((it) => it.turn === active);
    if (index < 0) return;
    const next = nearestScrollTop(index * ITEM_STEP, ITEM_HEIGHT, list.scrollTop, list.clientHeight);
    if (next !== list.scrollTop) list.scrollTop = next;
  }, [active, items]);

  const onPick = useMemo(
    () => (turn: number) => {
      setActive(turn);
      jumpRef.current(turn);
    },
    [],
  );

  if (items.length < 2) return null;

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
    const k = closestIndex(middles, e.clientY - barTop);
    const i = k < 0 ? -1 : Number(els[k].dataset.index);
    if (!(i >= 0 && i < items.length)) return;
    setHovered(items[i].turn);
    setPreviewTop(middles[k]);
  };

  const onPointerLeave = () => setHovered(null);

  const hoveredItem = hovered === null ? undefined : items.find((it) => it.turn === hovered);
  const preview = hoveredItem?.text ?? '';

  return (
    <div className="jump-bar" ref={barRef} onPointerMove={onPointerMove} onPointerLeave={onPointerLeave}>
      <div className="jump-scroll" ref={scrollRef}>
        <JumpList items={items} active={active} hovered={hovered} onPick={onPick} scrollRef={scrollRef} />
      </div>
      {preview !== '' && (
        <div className="jump-preview" style={{ top: previewTop }}>
          <span className="jump-text">{preview}</span>
        </div>
      )}
    </div>
  );
});
