import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../src/App/types';
import { JumpBar } from '../src/ui/jump-bar';

afterEach(cleanup);

const users = (n: number, text = (i: number) => `question ${i}`): ChatMessage[] =>
  Array.from({ length: n }, (_, i) => ({ kind: 'user', text: text(i + 1), clientId: `c${i + 1}`, turn: i + 1 }));

const dots = (c: HTMLElement) => Array.from(c.querySelectorAll<HTMLElement>('.jump-dot'));
const widths = (c: HTMLElement) => dots(c).map((d) => d.style.width);

// Items 20 px apart, 14 px high, the bar's top at 100.
function layOut(c: HTMLElement) {
  const rect = (top: number, height: number) => ({ top, height, bottom: top + height }) as DOMRect;
  (c.querySelector('.jump-bar') as HTMLElement).getBoundingClientRect = () => rect(100, 200);
  c.querySelectorAll<HTMLElement>('.jump-item').forEach((el, i) => {
    el.getBoundingClientRect = () => rect(100 + i * 20, 14);
  });
}

describe('jump bar', () => {
  it('draws nothing for a single user turn', () => {
    const { container } = render(<JumpBar messages={users(1)} onJump={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('with two turns shows two dots, the last active at 18 px in the accent colour', () => {
    const { container } = render(<JumpBar messages={users(2)} onJump={() => {}} />);
    expect(widths(container)).toEqual(['12px', '18px']);
    expect(dots(container)[1].style.background).toBe('var(--accent)');
    expect(dots(container)[0].style.background).toBe('');
    expect(container.querySelectorAll('.jump-item[data-turn]')).toHaveLength(2);
  });

  it('magnifies around the hovered dot and previews its text until the pointer leaves', () => {
    const { container } = render(<JumpBar messages={users(5)} onJump={() => {}} />);
    layOut(container);
    const bar = container.querySelector('.jump-bar')!;
    fireEvent.pointerMove(bar, { clientY: 147 });
    expect(widths(container)).toEqual(['14px', '20px', '32px', '20px', '14px']);
    expect(dots(container).map((d) => d.dataset.d)).toEqual(['2', '1', '0', '1', '2']);
    const preview = container.querySelector('.jump-preview') as HTMLElement;
    expect(preview.querySelector('.jump-text')?.textContent).toBe('question 3');
    expect(preview.style.top).toBe('47px');

    fireEvent.pointerLeave(bar);
    expect(container.querySelector('.jump-preview')).toBeNull();
    expect(widths(container)).toEqual(['12px', '12px', '12px', '12px', '18px']);
  });

  it('shows no preview for an empty message', () => {
    const { container } = render(<JumpBar messages={users(2, (i) => (i === 1 ? '' : 'x'))} onJump={() => {}} />);
    layOut(container);
    fireEvent.pointerMove(container.querySelector('.jump-bar')!, { clientY: 105 });
    expect(widths(container)[0]).toBe('32px');
    expect(container.querySelector('.jump-preview')).toBeNull();
  });

  it('a click activates the turn and jumps; the last turn is active again only when the items change', () => {
    const onJump = vi.fn();
    const messages = users(3);
    const { container, rerender } = render(<JumpBar messages={messages} onJump={onJump} />);
    fireEvent.click(container.querySelector('.jump-item[data-turn="2"]')!);
    expect(onJump).toHaveBeenCalledWith(2);
    expect(widths(container)).toEqual(['12px', '18px', '12px']);

    // A streamed reply changes the message list but not the turns: the jump stays.
    const streaming: ChatMessage[] = [...messages, { kind: 'assistant', turn: 3, segments: [], pending: true }];
    rerender(<JumpBar messages={streaming} onJump={onJump} />);
    rerender(<JumpBar messages={[...streaming]} onJump={onJump} />);
    expect(widths(container)).toEqual(['12px', '18px', '12px']);

    // A new turn makes the last one active again.
    rerender(<JumpBar messages={users(4)} onJump={onJump} />);
    expect(widths(container)).toEqual(['12px', '12px', '12px', '18px']);
  });
});
