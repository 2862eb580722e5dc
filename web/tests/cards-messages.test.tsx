import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Card, ErrorCard, StatusIcon, StatusRow, SystemEventRow, UserMsg } from '../src/ui/cards';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const setClipboard = (writeText: (s: string) => Promise<void>) =>
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });

describe('Card', () => {
  it('toggles from its head and draws the body only while open', () => {
    const { container } = render(
      <Card icon={<i />} kind="Shell" name="n" meta="m" compact defaultOpen={false}>
        <p className="inside">x</p>
      </Card>,
    );
    const card = container.querySelector<HTMLElement>('.card')!;
    expect(card.className).toBe('card is-compact');
    expect(card.dataset.tone).toBe('default');
    expect(card.querySelector('.kind')?.textContent).toBe('shell');
    expect(card.querySelector('.inside')).toBeNull();
    fireEvent.click(card.querySelector('.card-head')!);
    expect(card.dataset.open).toBe('true');
    expect(card.querySelector('.card-body .inside')).not.toBeNull();
  });

  it.each([
    ['running', '.spin-meta', true],
    ['waiting', '.status-dot.warn', true],
    ['done', '[data-status="done"] svg', false],
    ['failed', '[data-status="failed"] svg', false],
  ] as const)('status mark %s', (state, selector, tooltip) => {
    const { container } = render(<StatusIcon state={state} label="L" />);
    expect(container.querySelector(selector)).not.toBeNull();
    expect(screen.getByRole('img', { name: 'L' })).toBeTruthy();
    expect(screen.queryByTitle('L') !== null).toBe(tooltip);
  });
});

describe('UserMsg', () => {
  it('keeps the text plain, offers edit only with a callback, and confirms a copy for 1200 ms', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard(writeText);
    const onEdit = vi.fn();
    const text = '<b>hi</b>\n  two';
    const { container, rerender } = render(<UserMsg text={text} onEdit={onEdit} />);
    expect(container.querySelector('.msg.user .msg-text')?.textContent).toBe(text);
    expect(container.querySelector('.msg-text b')).toBeNull();
    fireEvent.click(screen.getByTitle('Edit this message and re-send'));
    expect(onEdit).toHaveBeenCalledWith(text);
    const copy = screen.getByTitle('Copy this message');
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(writeText).toHaveBeenCalledWith(text);
    expect(copy.className).toBe('copy-btn done');
    expect(copy.textContent).toBe('copied');
    act(() => vi.advanceTimersByTime(1200));
    expect(copy.className).toBe('copy-btn');
    rerender(<UserMsg text={text} />);
    expect(container.querySelector('.edit-btn')).toBeNull();
  });

  it('ignores a failing clipboard', async () => {
    setClipboard(() => Promise.reject(new Error('denied')));
    render(<UserMsg text="x" />);
    const copy = screen.getByTitle('Copy this message');
    await act(async () => {
      fireEvent.click(copy);
    });
    expect(copy.className).toBe('copy-btn');
  });
});

describe('rows', () => {
  it.each([
    [true, 'Warning', 'var(--tone-warn)'],
    [false, 'Error', 'var(--tone-err)'],
    [undefined, 'Error', 'var(--tone-err)'],
  ])('error card, recoverable %s', (recoverable, title, colour) => {
    const onDismiss = vi.fn();
    const { container } = render(
      <ErrorCard message={{ kind: 'error', id: 'e1', message: 'boom', recoverable }} onDismiss={onDismiss} />,
    );
    const card = container.querySelector<HTMLElement>('.warn-card')!;
    expect(card.querySelector('.tt')?.textContent).toBe(title);
    expect(card.querySelector('.ds')?.textContent).toBe('boom');
    expect(card.style.borderColor).toBe(colour);
    fireEvent.click(screen.getByTitle('Dismiss'));
    expect(onDismiss).toHaveBeenCalledWith('e1');
  });

  it('system event row carries the full text as tooltip; a status row keeps its lines', () => {
    const { container } = render(
      <>
        <SystemEventRow text="context compacted" />
        <StatusRow text={'≫ btw\nline one\nline two'} />
      </>,
    );
    expect(container.querySelector('.sys-event-row .label')?.getAttribute('title')).toBe('context compacted');
    expect(container.querySelectorAll('.sys-event-row .line')).toHaveLength(2);
    const status = container.querySelector<HTMLElement>('.status-row')!;
    expect(status.textContent).toBe('≫ btw\nline one\nline two');
    expect(status.style.whiteSpace).toBe('pre-wrap');
  });
});
