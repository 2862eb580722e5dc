import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { keyLabel, localizeShortcutText, Shortcut, shortcutText, type ShortcutKey } from '../src/ui/shortcut';

function setPlatform(p: string | null) {
  if (p === null) document.documentElement.removeAttribute('data-platform');
  else document.documentElement.setAttribute('data-platform', p);
}

afterEach(() => {
  cleanup();
  setPlatform(null);
});

describe('key labels', () => {
  it.each([
    ['mod', '⌘', 'Ctrl'],
    ['⌘', '⌘', 'Ctrl'],
    ['shift', '⇧', 'Shift'],
    ['⇧', '⇧', 'Shift'],
    ['enter', 'Enter', 'Enter'],
    ['⏎', 'Enter', 'Enter'],
    ['tab', 'Tab', 'Tab'],
    ['⇥', 'Tab', 'Tab'],
    ['esc', 'Esc', 'Esc'],
    ['updown', '↑↓', '↑↓'],
    ['↑↓', '↑↓', '↑↓'],
    ['K', 'K', 'K'],
    [',', ',', ','],
  ])('%j reads %j on macOS and %j elsewhere', (key, mac, other) => {
    expect(keyLabel(key, true)).toBe(mac);
    expect(keyLabel(key, false)).toBe(other);
  });
});

describe('shortcutText and localizeShortcutText follow the platform tag', () => {
  const cases: Array<[ShortcutKey[], string, string]> = [
    [['mod', 'N'], '⌘N', 'Ctrl+N'],
    [['mod', 'shift', 'tab'], '⌘⇧Tab', 'Ctrl+Shift+Tab'],
    [['esc'], 'Esc', 'Esc'],
    [['mod', ','], '⌘,', 'Ctrl+,'],
  ];

  it.each(cases)('%j', (keys, mac, other) => {
    setPlatform('macos');
    expect(shortcutText(keys)).toBe(mac);
    for (const p of ['linux', 'windows', null]) {
      setPlatform(p);
      expect(shortcutText(keys)).toBe(other);
    }
  });

  it.each([
    ['⌘K opens the palette', '⌘K opens the palette', 'Ctrl+K opens the palette'],
    ['Sidebar (⌘B)', 'Sidebar (⌘B)', 'Sidebar (Ctrl+B)'],
    ['a lone ⌘ sign', 'a lone ⌘ sign', 'a lone Ctrl sign'],
    ['⌘+L or ⌘+N', '⌘+L or ⌘+N', 'Ctrl+L or Ctrl+N'],
    ['no caps here', 'no caps here', 'no caps here'],
  ])('%j', (text, mac, other) => {
    setPlatform('macos');
    expect(localizeShortcutText(text)).toBe(mac);
    setPlatform('linux');
    expect(localizeShortcutText(text)).toBe(other);
  });
});

describe('Shortcut', () => {
  it('draws one kbd per key with the key name and the platform label', () => {
    setPlatform('linux');
    const { container } = render(<Shortcut keys={['mod', 'shift', 'K']} className="kb" />);
    const span = container.firstElementChild!;
    expect(span.tagName).toBe('SPAN');
    expect(span.className).toBe('shortcut kb');
    const kbds = [...span.querySelectorAll('kbd')].map((k) => [k.getAttribute('data-key'), k.textContent]);
    expect(kbds).toEqual([
      ['mod', 'Ctrl'],
      ['shift', 'Shift'],
      ['K', 'K'],
    ]);
  });

  it('shows ⌘ on macOS and has only the base class without one given', () => {
    setPlatform('macos');
    const { container } = render(<Shortcut keys={['mod', 'K']} />);
    expect(container.firstElementChild!.className).toBe('shortcut');
    expect(container.textContent).toBe('⌘K');
  });
});
